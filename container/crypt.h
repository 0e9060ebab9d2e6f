// Container encryption: AES-128 in XEX mode under a random 256-bit master
// key (bytes 0-15 the data key, 16-31 the tweak key). The master key is kept
// wrapped in a key record under 36 bytes of PBKDF2-HMAC-SHA-256 material
// derived from a password: bytes 0-3 are a check value, bytes 4-35 are XORed
// with the master key.
//
// A range at stream position P is encrypted with the initial tweak
// AES(K2, 8 zero bytes + P little-endian), doubled in GF(2^128) after every
// 16-byte unit, so a range decrypts only as the whole range it was
// encrypted as.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ciso_key {
// Offsets inside a 96-byte "ci%x" type-2 record.
constexpr size_t check = 16, iterations = 20, salt = 24, wrapped = 32, reserved = 64;
constexpr uint32_t kWriteIterations = 2000;
constexpr uint32_t kMaxIterations = 100000;
}  // namespace ciso_key

class CisoCrypt {
 public:
  virtual void release() = 0;
  // A fresh random master key. Errors of the random source, 14.
  virtual uint32_t new_key() = 0;
  // Fills the key fields of record (96 bytes, zeroed first) for the current
  // master key; the caller seals the record. 5 for an empty password.
  virtual uint32_t make_key_record(const char* password, uint8_t* record) = 0;
  // Recovers the master key from the record. 11 for an iteration count above
  // 100,000; 5 for an empty or wrong password. Ciphers set up before are
  // discarded first, whatever the outcome.
  virtual uint32_t unlock(const char* password, const uint8_t* record) = 0;
  // len a multiple of 16; position is the stream offset of buf[0].
  virtual void encrypt(uint64_t position, void* buf, size_t len) = 0;
  virtual void decrypt(uint64_t position, void* buf, size_t len) = 0;

 protected:
  ~CisoCrypt() = default;
};

// The cipher of encryption method 1. 14 out of memory.
uint32_t xex_aes128_pkcs5v2_create(CisoCrypt** out);
