/*
 * Serves AES-128 counter-mode bytes. init sets the key and marks the buffer as used up, and next
 * copies from the buffer, calling refill whenever it runs out. So every refill starts at a
 * position that is a multiple of 4096, and its first counter is position / 16.
 */
#include "crypto/keystream.h"

#include <cstring>

#include "base/errors.h"
#include "crypto/bytes.h"

keystream_c::~keystream_c() {
  aes128_wipe(&key_);
  crypto_bytes::wipe(buffer_, sizeof buffer_);
}

uint32_t keystream_c::init(const void* key, size_t key_len) {
  if (const uint32_t err = aes128_set_key(&key_, key, key_len, aes_schedule::encrypt)) return err;
  used_ = kBuffer;
  position_ = 0;
  return werr::ok;
}

void keystream_c::refill() {
  const uint64_t first = position_ / 16;
  for (size_t i = 0; i < kBuffer / 16; ++i) {
    crypto_bytes::store_be64(buffer_ + 16 * i, first + i);
    std::memset(buffer_ + 16 * i + 8, 0, 8);
  }
  aes128_encrypt(&key_, buffer_, buffer_, kBuffer / 16);
  used_ = 0;
}

void keystream_c::next(void* out, size_t len) {
  auto* dst = static_cast<uint8_t*>(out);
  while (len) {
    if (used_ == kBuffer) refill();
    const size_t n = len < kBuffer - used_ ? len : kBuffer - used_;
    std::memcpy(dst, buffer_ + used_, n);
    used_ += n, position_ += n, dst += n, len -= n;
  }
}
