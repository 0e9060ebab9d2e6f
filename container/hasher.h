// Block and header digests of a container: CRC-32 (hash method 1) and
// SHA-256 (hash method 2).
#pragma once
#include <cstddef>
#include <cstdint>

class CisoHasher {
 public:
  virtual void release() = 0;
  virtual size_t digest_size() const = 0;
  virtual void reset() = 0;
  virtual void update(const void* data, size_t len) = 0;
  // Writes digest_size() bytes.
  virtual void finish(uint8_t* out) = 0;

 protected:
  ~CisoHasher() = default;
};

// Each returns a new hasher, or null when memory runs out.
CisoHasher* crc32_hasher_create();
CisoHasher* sha256_hasher_create();
// The hasher of a media header's hash method: 0 with *out null for method 0,
// 1305 for an unknown method, 14 when memory runs out.
uint32_t ciso_hasher_for_method(uint8_t method, CisoHasher** out);
