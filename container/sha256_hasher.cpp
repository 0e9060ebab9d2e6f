/*
 * Wraps the crypto library's SHA-256 digest object as a CisoHasher whose digests are always 32
 * bytes. ciso_hasher_for_method maps a header or settings hash method to a hasher: none gives a
 * null hasher with success, crc32 and sha256 each get their own hasher, any other value gives
 * unknown_revision, and a failed creation gives out_of_memory.
 */
#include <new>

#include "base/errors.h"
#include "container/format.h"
#include "container/hasher.h"
#include "crypto/digest.h"

namespace {

// SHA-256 through the crypto library's digest object.
class Sha256Hasher final : public CisoHasher {
 public:
  explicit Sha256Hasher(digest_i* digest) : digest_(digest) {}
  // Releases the wrapped digest, then deletes this object.
  void release() override {
    digest_->release();
    delete this;
  }
  size_t digest_size() const override { return 32; }
  void reset() override { digest_->reset(); }
  void update(const void* data, size_t len) override { digest_->update(data, len); }
  void finish(uint8_t* out) override { digest_->finish(out, 32); }

 private:
  digest_i* digest_;
};

}  // namespace

// Returns null when either the digest or the wrapper cannot be created.
CisoHasher* sha256_hasher_create() {
  digest_i* digest = nullptr;
  if (sha256_create(&digest)) return nullptr;
  auto* h = new (std::nothrow) Sha256Hasher(digest);
  if (!h) digest->release();
  return h;
}

uint32_t ciso_hasher_for_method(uint8_t method, CisoHasher** out) {
  *out = nullptr;
  if (method == ciso::hash_none) return werr::ok;
  if (method == ciso::hash_crc32) *out = crc32_hasher_create();
  else if (method == ciso::hash_sha256) *out = sha256_hasher_create();
  else return werr::unknown_revision;
  return *out ? werr::ok : werr::out_of_memory;
}
