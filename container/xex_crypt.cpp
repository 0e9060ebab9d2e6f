/*
 * Keeps a 32-byte random master key and wraps it under a password for the container's key record.
 * new_key draws the master and builds the cipher pair from it. make_key_record derives 36 bytes
 * with PBKDF2-SHA256 from the password and a fresh 8-byte salt, then stores 4 of them as a check
 * value and XORs the rest over the master. unlock repeats the derivation and recovers the master.
 * encrypt and decrypt then work in place, keyed by position.
 */
#include <cstring>
#include <new>

#include "base/errors.h"
#include "container/crypt.h"
#include "container/le.h"
#include "crypto/bytes.h"
#include "crypto/digest.h"
#include "crypto/pbkdf2.h"
#include "crypto/random.h"
#include "crypto/xex.h"

namespace {

constexpr size_t kMaster = 32;
constexpr size_t kDerived = 36;  // check value and key wrap
constexpr size_t kSalt = 8;

class XexAes128Pkcs5v2 final : public CisoCrypt {
 public:
  ~XexAes128Pkcs5v2() {
    drop_ciphers();
    crypto_bytes::wipe(master_, sizeof master_);
  }
  void release() override { delete this; }

  // The old ciphers are released first, so after a random-source failure none remain and encrypt
  // leaves the bytes unchanged.
  uint32_t new_key() override {
    drop_ciphers();
    if (const uint32_t err = random_bytes(master_, kMaster)) return err;
    return set_up();
  }

  uint32_t make_key_record(const char* password, uint8_t* record) override {
    // The record is zeroed first, so a failed call leaves a blank record rather than a stale salt
    // or wrap.
    memset(record, 0, 96);
    if (!password || !*password) return werr::access_denied;
    uint8_t* salt = record + ciso_key::salt;
    if (const uint32_t err = random_bytes(salt, kSalt)) return err;
    uint8_t derived[kDerived];
    const uint32_t err = derive(password, salt, ciso_key::kWriteIterations, derived);
    if (!err) {
      ciso_le::put32(record + ciso_key::iterations, ciso_key::kWriteIterations);
      memcpy(record + ciso_key::check, derived, 4);
      // For example, master byte 0x5A with mask byte derived[4] = 0x0F is stored as 0x55, and
      // unlock XORs the same mask back.
      for (size_t i = 0; i < kMaster; ++i) record[ciso_key::wrapped + i] = master_[i] ^ derived[4 + i];
    }
    crypto_bytes::wipe(derived, sizeof derived);
    return err;
  }

  uint32_t unlock(const char* password, const uint8_t* record) override {
    drop_ciphers();
    const uint32_t iterations = ciso_le::get32(record + ciso_key::iterations);
    // The count comes from the record, so it is bounded before PBKDF2 runs.
    if (iterations > ciso_key::kMaxIterations) return werr::bad_format;
    if (!password || !*password) return werr::access_denied;
    uint8_t derived[kDerived];
    uint32_t err = derive(password, record + ciso_key::salt, iterations, derived);
    // A wrong password fails here on the 4-byte check, before master_ is overwritten.
    if (!err && memcmp(derived, record + ciso_key::check, 4) != 0) err = werr::access_denied;
    if (!err) {
      for (size_t i = 0; i < kMaster; ++i) master_[i] = record[ciso_key::wrapped + i] ^ derived[4 + i];
      err = set_up();
    }
    crypto_bytes::wipe(derived, sizeof derived);
    return err;
  }

  void encrypt(uint64_t position, void* buf, size_t len) override { run(enc_, position, buf, len); }
  void decrypt(uint64_t position, void* buf, size_t len) override { run(dec_, position, buf, len); }

 private:
  static uint32_t derive(const char* password, const uint8_t* salt, uint32_t iterations, uint8_t* out) {
    return pbkdf2(out, kDerived, sha256_create, password, strlen(password), salt, kSalt, iterations);
  }
  uint32_t set_up() { return xex_c::create_pair(master_, kMaster, &enc_, &dec_); }
  void drop_ciphers() {
    if (enc_) enc_->release();
    if (dec_) dec_->release();
    enc_ = dec_ = nullptr;
  }
  // A cipher that is not set up leaves the bytes alone; the reader never
  // gets that far without a successful unlock.
  static void run(xex_c* x, uint64_t position, void* buf, size_t len) {
    if (!x) return;
    x->set_nonce(0, position);
    x->process(buf, buf, len / 16);
  }

  uint8_t master_[kMaster] = {};
  xex_c* enc_ = nullptr;
  xex_c* dec_ = nullptr;
};

}  // namespace

uint32_t xex_aes128_pkcs5v2_create(CisoCrypt** out) {
  *out = new (std::nothrow) XexAes128Pkcs5v2();
  return *out ? werr::ok : werr::out_of_memory;
}
