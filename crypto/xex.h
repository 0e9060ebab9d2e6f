// The two-key XEX block mode with a checksum, over AES-128.
//
// Each 16-byte block is C = E(P ^ offset) ^ offset under the data key; the
// offset starts as the tweak key's encryption of the nonce and is doubled in
// GF(2^128) after every block (the 128-bit value read low byte first,
// shifted left one bit, 0x87 folded into the lowest byte when a bit falls
// off the top). The checksum is the XOR of all plaintext blocks; finish()
// passes it through the cipher as one more block under the current offset
// and hands out the leading bytes as the tag. The tag is always made with
// the forward cipher, so an encrypting and a decrypting object over the same
// data produce the same tag.
//
// With a 32-byte key the first half is the data key and the second half the
// tweak key; with a 16-byte key one key serves as both. Under a 32-byte key
// and nonce (i, 0), whole data units match XTS-AES-128.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/aes.h"

class xex_c {
 public:
  // Errors: 87 for a key of any length but 16 or 32, 14 out of memory. On
  // failure the out-parameters stay null.
  static uint32_t create_encryptor(const void* key, size_t key_len, xex_c** out);
  static uint32_t create_decryptor(const void* key, size_t key_len, xex_c** out);
  // An encrypting and a decrypting object sharing one set of key schedules.
  static uint32_t create_pair(const void* key, size_t key_len, xex_c** encryptor, xex_c** decryptor);

  void release();
  size_t block_size() const { return 16; }
  // The nonce is 16 bytes: low then high, each little-endian. Clears the
  // checksum.
  void set_nonce(uint64_t low, uint64_t high);
  // Encrypts or decrypts `blocks` whole blocks; in and out may be the same.
  void process(const void* in, void* out, size_t blocks);
  // Writes the first len (at most 16) bytes of the tag.
  void finish(void* tag, size_t len);

 private:
  struct keys_t;
  xex_c(keys_t* keys, bool encrypt) : keys_(keys), encrypt_(encrypt) {}
  ~xex_c();
  void process_batch(const uint8_t* in, uint8_t* out, size_t blocks);

  keys_t* keys_;
  bool encrypt_;
  // The offset and the checksum as 128-bit little-endian values: [0] holds
  // bytes 0 to 7.
  uint64_t offset_[2] = {};
  uint64_t checksum_[2] = {};
  static constexpr size_t kBatch = 32;  // blocks per pass through the cipher
  alignas(16) uint8_t work_[kBatch * 16] = {};
};
