// HMAC: H((K ^ opad) || H((K ^ ipad) || message)), a key longer than the
// block replaced by its digest.
#include "crypto/hmac.h"

#include <cstring>
#include <new>

#include "base/errors.h"
#include "crypto/bytes.h"

namespace {
// XORed with every byte of the zero-padded key block: the inner pad starts the inner hash, the
// outer pad the outer one.
constexpr uint8_t kInnerPad = 0x36, kOuterPad = 0x5C;
}

uint32_t hmac_c::create(digest_ctor ctor, const void* key, size_t key_len, hmac_c** out) {
  *out = nullptr;
  digest_i* digest = nullptr;
  if (const uint32_t err = ctor(&digest)) return err;
  // Both sizes are capped by kMaxSize, the length of key_block_ and of the pad buffers in reset
  // and finish, so a digest with a larger block fails with 87.
  if (digest->digest_size() > kMaxSize || digest->block_size() > kMaxSize) {
    digest->release();
    return werr::invalid_parameter;
  }
  auto* h = new (std::nothrow) hmac_c();
  if (!h) {
    digest->release();
    return werr::out_of_memory;
  }
  h->digest_ = digest;
  h->digest_size_ = digest->digest_size();
  h->block_size_ = digest->block_size();
  // A key longer than the block is hashed with the same digest object before reset() starts the
  // inner hash. key_block_ stays zero past digest_size_, which pads the key to the block.
  if (key_len > h->block_size_) {
    digest->update(key, key_len);
    digest->finish(h->key_block_, h->digest_size_);
  } else if (key_len) {
    std::memcpy(h->key_block_, key, key_len);
  }
  h->reset();
  *out = h;
  return werr::ok;
}

hmac_c::~hmac_c() {
  crypto_bytes::wipe(key_block_, sizeof key_block_);
  digest_->release();
}

void hmac_c::release() { delete this; }

// Loads the inner hash with the key block XOR the inner pad, so update() feeds the message
// straight in.
void hmac_c::reset() {
  uint8_t pad[kMaxSize];
  for (size_t i = 0; i < block_size_; ++i) pad[i] = key_block_[i] ^ kInnerPad;
  digest_->reset();
  digest_->update(pad, block_size_);
  crypto_bytes::wipe(pad, sizeof pad);
}

void hmac_c::update(const void* data, size_t len) { digest_->update(data, len); }

// The same digest object finishes the inner hash and then computes the outer one, so reset() must
// follow to start the next inner hash.
void hmac_c::finish(void* out, size_t out_len) {
  uint8_t inner[kMaxSize], pad[kMaxSize];
  digest_->finish(inner, digest_size_);
  for (size_t i = 0; i < block_size_; ++i) pad[i] = key_block_[i] ^ kOuterPad;
  digest_->update(pad, block_size_);
  digest_->update(inner, digest_size_);
  digest_->finish(out, out_len);
  crypto_bytes::wipe(inner, sizeof inner);
  crypto_bytes::wipe(pad, sizeof pad);
  reset();
}

// On error nothing is written to out.
uint32_t hmac(digest_ctor ctor, const void* key, size_t key_len, const void* data, size_t len, void* out,
              size_t out_len) {
  hmac_c* h;
  if (const uint32_t err = hmac_c::create(ctor, key, key_len, &h)) return err;
  h->update(data, len);
  h->finish(out, out_len);
  h->release();
  return werr::ok;
}
