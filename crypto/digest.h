// Message digests: SHA-1, SHA-224, SHA-256, SHA-384 and SHA-512 behind one
// object interface, and the registry that finds them by algorithm OID.
#pragma once
#include <cstddef>
#include <cstdint>

// A digest object. finish() writes the digest into out: when out_len is
// smaller than the digest size only the first bytes are written, when it is
// larger the rest is zero-filled. After finish the object starts a new
// message, as after reset().
class digest_i {
 public:
  virtual void release() = 0;
  virtual size_t digest_size() const = 0;
  virtual size_t block_size() const = 0;
  virtual const char* oid() const = 0;
  virtual void reset() = 0;
  virtual void update(const void* data, size_t len) = 0;
  virtual void finish(void* out, size_t out_len) = 0;

 protected:
  ~digest_i() = default;
};

// A digest constructor: fills *out and returns 0, or returns 14 (out of
// memory) and leaves *out null.
using digest_ctor = uint32_t (*)(digest_i** out);

uint32_t sha1_create(digest_i** out);
uint32_t sha224_create(digest_i** out);
uint32_t sha256_create(digest_i** out);
uint32_t sha384_create(digest_i** out);
uint32_t sha512_create(digest_i** out);

// The constructor registered for an OID (exact match of the dotted string),
// or null.
digest_ctor digest_ctor_by_oid(const char* oid);
// Creates the digest registered for oid: 87 when the OID is unknown (and
// *out stays null), 14 when memory runs out.
uint32_t digest_by_oid(const char* oid, digest_i** out);

// One-shot SHA-256 into a 32-byte output.
void sha256(uint8_t out[32], const void* data, size_t len);

// Holds a digest object and releases it when leaving scope.
class digest_ref {
 public:
  digest_ref() = default;
  ~digest_ref() {
    if (p_) p_->release();
  }
  digest_ref(const digest_ref&) = delete;
  digest_ref& operator=(const digest_ref&) = delete;
  digest_i** put() { return &p_; }
  digest_i* operator->() const { return p_; }
  digest_i* get() const { return p_; }

 private:
  digest_i* p_ = nullptr;
};
