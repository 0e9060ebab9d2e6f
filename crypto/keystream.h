// An AES-128 counter-mode keystream served from a 4096-byte buffer. Each
// refill writes 256 counter blocks (the block's index in the stream, that is
// the byte position divided by 16, as 8 bytes big-endian, then 8 zero bytes)
// and encrypts them in place.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"

class keystream_c {
 public:
  keystream_c() = default;
  ~keystream_c();
  keystream_c(const keystream_c&) = delete;
  keystream_c& operator=(const keystream_c&) = delete;

  // Starts the stream at position 0. Errors: 87 for a key that is not 16 bytes.
  uint32_t init(const void* key, size_t key_len);
  // The next len bytes of the stream.
  void next(void* out, size_t len);
  uint64_t position() const { return position_; }

 private:
  static constexpr size_t kBuffer = 4096;
  void refill();

  aes128_key_t key_{};
  alignas(16) uint8_t buffer_[kBuffer] = {};
  size_t used_ = kBuffer;  // bytes of the buffer already served
  uint64_t position_ = 0;
};
