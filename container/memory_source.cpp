/*
 * Serves reads from a caller-owned memory block through the source interface. ciso_read_exact
 * turns any short read into handle_eof.
 */
#include <cstring>
#include <new>

#include "base/errors.h"
#include "container/source.h"

namespace {

class MemorySource final : public CisoSource {
 public:
  MemorySource(const void* data, size_t len) : data_(static_cast<const uint8_t*>(data)), len_(len) {}
  void release() override { delete this; }
  uint32_t size(uint64_t* out) override {
    *out = len_;
    return werr::ok;
  }
  uint32_t read_at(uint64_t offset, void* buf, size_t len, size_t* done) override {
    // Clamps to the bytes left. With len_ 100, offset 90 and len 20 it copies 10. An offset at or
    // past the end copies nothing and still succeeds.
    const size_t n = offset >= len_ ? 0 : len < len_ - offset ? len : size_t(len_ - offset);
    if (n) memcpy(buf, data_ + offset, n);
    *done = n;
    return werr::ok;
  }

 private:
  const uint8_t* data_;
  size_t len_;
};

}  // namespace

uint32_t ciso_memory_source_create(const void* data, size_t len, CisoSource** out) {
  *out = new (std::nothrow) MemorySource(data, len);
  return *out ? werr::ok : werr::out_of_memory;
}

uint32_t ciso_read_exact(CisoSource* src, uint64_t offset, void* buf, size_t len) {
  size_t done = 0;
  if (const uint32_t err = src->read_at(offset, buf, len, &done)) return err;
  // A source that stops early without an error still fails here.
  return done == len ? werr::ok : werr::handle_eof;
}
