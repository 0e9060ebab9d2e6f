// HMAC over a digest whose digest and block sizes are at most 64 bytes
// (SHA-1, SHA-224, SHA-256).
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/digest.h"

class hmac_c {
 public:
  // Errors: 87 when the digest's sizes exceed 64 bytes, 14 out of memory.
  // On failure *out stays null.
  static uint32_t create(digest_ctor ctor, const void* key, size_t key_len, hmac_c** out);

  void release();
  size_t digest_size() const { return digest_size_; }
  size_t block_size() const { return block_size_; }
  // Starts a new message under the same key.
  void reset();
  void update(const void* data, size_t len);
  // Writes the MAC like digest_i::finish (truncated or zero-filled to
  // out_len) and starts a new message.
  void finish(void* out, size_t out_len);

 private:
  static constexpr size_t kMaxSize = 64;
  hmac_c() = default;
  ~hmac_c();

  digest_i* digest_ = nullptr;
  size_t digest_size_ = 0;
  size_t block_size_ = 0;
  uint8_t key_block_[kMaxSize] = {};  // the key, zero-padded to the block size
};

// One-shot HMAC into out (out_len bytes, see finish). Errors as create.
uint32_t hmac(digest_ctor ctor, const void* key, size_t key_len, const void* data, size_t len, void* out,
              size_t out_len);
