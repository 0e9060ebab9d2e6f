// AES-128 block operations. The key schedule holds the encryption round keys
// and the decryption round keys of the equivalent inverse cipher, each as 11
// rounds of 16 bytes; one call makes either or both. Blocks are processed a
// whole run of 16-byte blocks per call; in and out may be the same buffer.
#pragma once
#include <cstddef>
#include <cstdint>

struct aes128_key_t {
  alignas(16) uint8_t enc[11][16];
  alignas(16) uint8_t dec[11][16];
};

namespace aes_schedule {
constexpr unsigned encrypt = 1, decrypt = 2, both = 3;
}

// Errors: 87 when key_len is not 16 (only AES-128 is offered).
uint32_t aes128_set_key(aes128_key_t* ks, const void* key, size_t key_len, unsigned which);
void aes128_encrypt(const aes128_key_t* ks, const void* in, void* out, size_t blocks);
void aes128_decrypt(const aes128_key_t* ks, const void* in, void* out, size_t blocks);
// Overwrites the schedule with zeros.
void aes128_wipe(aes128_key_t* ks);
