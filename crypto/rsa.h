// RSA keys held in memory and the raw RSA operations. Keys are heap objects
// (they are large); release wipes them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/bignum.h"

// The key id is the SHA-1 digest of the public key's RSAPublicKey DER
// encoding, as bytes and as 40 lowercase hexadecimal digits.
struct rsa_key_id_t {
  uint8_t bytes[20];
  char hex[41];
};

struct rsa_public_key_t {
  mp_int n, e;
  rsa_key_id_t id;
};

struct rsa_private_key_t {
  mp_int n, e, d, p, q, dp, dq, qinv;
  rsa_key_id_t id;
};

// Zeroed keys; 14 out of memory.
uint32_t rsa_public_alloc(rsa_public_key_t** out);
uint32_t rsa_private_alloc(rsa_private_key_t** out);
void rsa_public_release(rsa_public_key_t* key);
void rsa_private_release(rsa_private_key_t* key);

// Checks the numbers of an imported key and fills its id: the modulus must
// be odd, above 1 and at most 8192 bits, the exponent non-zero and no longer
// than the modulus; for a private key the primes must be odd and multiply to
// the modulus, and the private exponents and CRT values be non-zero and no
// longer than the modulus. Errors: 11 for numbers that cannot be a key, 87 for a
// modulus beyond 8192 bits, 14 out of memory.
uint32_t rsa_public_complete(rsa_public_key_t* key);
uint32_t rsa_private_complete(rsa_private_key_t* key);

// The public half of a private key; 14 out of memory.
uint32_t rsa_public_of(const rsa_private_key_t& key, rsa_public_key_t** out);

// The modulus length in bytes.
size_t rsa_modulus_bytes(const mp_int& n);

// in and out are both the modulus length; the input, read big-endian, must
// be below the modulus (else 11). The private operation uses the Chinese
// remainder theorem. Errors also: 14 out of memory.
uint32_t rsa_public_op(const rsa_public_key_t& key, const uint8_t* in, uint8_t* out);
uint32_t rsa_private_op(const rsa_private_key_t& key, const uint8_t* in, uint8_t* out);
