/*
 * Keeps each part in its own growable byte buffer, in an array that grows by one slot per
 * begin_part. Parts must begin in order 0, 1, 2, and each write appends to the newest part.
 */
#include <new>

#include "base/errors.h"
#include "container/writer.h"

CisoMemoryOutput::~CisoMemoryOutput() {
  for (uint32_t i = 0; i < count_; ++i) parts_[i].~ciso_bytes_t();
  free(parts_);
}

uint32_t CisoMemoryOutput::begin_part(uint32_t index) {
  if (index != count_) return werr::invalid_parameter;
  auto* grown = static_cast<ciso_bytes_t*>(realloc(static_cast<void*>(parts_), sizeof(ciso_bytes_t) * (count_ + 1)));
  if (!grown) return werr::out_of_memory;
  parts_ = grown;
  // realloc moves the buffers as raw bytes, so each slot is constructed in place and destroyed by
  // hand.
  new (&parts_[count_++]) ciso_bytes_t();
  return werr::ok;
}

uint32_t CisoMemoryOutput::write(const void* data, size_t len) {
  if (!count_) return werr::invalid_function;
  return parts_[count_ - 1].append(data, len) ? werr::ok : werr::out_of_memory;
}
