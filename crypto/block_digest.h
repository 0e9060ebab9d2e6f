// The buffering and padding shared by the SHA family: input collects in a
// block-sized buffer, full blocks go to the compression function, and the
// final block carries a 0x80 byte, zeros and the message length in bits
// (big-endian, in the last 8 bytes of a 64-byte block or the last 16 of a
// 128-byte block).
#pragma once
#include <cstring>
#include <new>

#include "base/errors.h"
#include "crypto/bytes.h"
#include "crypto/digest.h"

// Traits supplies: word type `state_t` (array), kBlock, kDigest, kOid,
// init(state), compress(state, blocks, count), output(state, out).
template <class Traits>
class block_digest_c final : public digest_i {
 public:
  static uint32_t create(digest_i** out) {
    *out = new (std::nothrow) block_digest_c();
    return *out ? werr::ok : werr::out_of_memory;
  }
  void release() override { delete this; }
  size_t digest_size() const override { return Traits::kDigest; }
  size_t block_size() const override { return Traits::kBlock; }
  const char* oid() const override { return Traits::kOid; }
  void reset() override {
    Traits::init(state_);
    bits_ = 0;
    used_ = 0;
  }
  void update(const void* data, size_t len) override {
    if (!len) return;  // data may be null then
    auto p = static_cast<const uint8_t*>(data);
    if (used_) {
      const size_t take = len < Traits::kBlock - used_ ? len : Traits::kBlock - used_;
      std::memcpy(buf_ + used_, p, take);
      used_ += take, p += take, len -= take;
      if (used_ < Traits::kBlock) return;
      compress(buf_, 1);
      used_ = 0;
    }
    if (len >= Traits::kBlock) {
      const size_t blocks = len / Traits::kBlock;
      compress(p, blocks);
      p += blocks * Traits::kBlock, len -= blocks * Traits::kBlock;
    }
    std::memcpy(buf_, p, len);
    used_ = len;
  }
  void finish(void* out, size_t out_len) override {
    const uint64_t total = bits_ + uint64_t(used_) * 8;
    constexpr size_t kLenField = Traits::kBlock / 8;
    buf_[used_++] = 0x80;
    if (used_ > Traits::kBlock - kLenField) {
      std::memset(buf_ + used_, 0, Traits::kBlock - used_);
      compress(buf_, 1);
      used_ = 0;
    }
    std::memset(buf_ + used_, 0, Traits::kBlock - used_);
    crypto_bytes::store_be64(buf_ + Traits::kBlock - 8, total);
    compress(buf_, 1);
    uint8_t digest[Traits::kDigest];
    Traits::output(state_, digest);
    const size_t n = out_len < Traits::kDigest ? out_len : Traits::kDigest;
    std::memcpy(out, digest, n);
    std::memset(static_cast<uint8_t*>(out) + n, 0, out_len - n);
    crypto_bytes::wipe(digest, sizeof digest);
    reset();
  }

 private:
  block_digest_c() { reset(); }
  ~block_digest_c() {
    crypto_bytes::wipe(&state_, sizeof state_);
    crypto_bytes::wipe(buf_, sizeof buf_);
  }
  void compress(const uint8_t* blocks, size_t count) {
    Traits::compress(state_, blocks, count);
    bits_ += uint64_t(count) * Traits::kBlock * 8;
  }

  typename Traits::state_t state_;
  uint8_t buf_[Traits::kBlock];
  uint64_t bits_;
  size_t used_;
};
