// RSA with the PKCS #1 paddings.
//
// Encryption: v1.5 type 2. Decryption: v1.5 type 2 first, then RSAES-OAEP
// with SHA-256, MGF1-SHA-256 and an empty label. Signing: v1.5 type 1 over a
// DigestInfo. Verification: v1.5 type 1 first, then RSASSA-PSS.
//
// Errors: 39 output too small, message too long or a modulus the padding
// cannot use (its length must be a multiple of 8 bytes); 87 bad argument
// (wrong input length, unknown digest OID); 11 malformed padding; 5 a
// signature that does not match; 14 out of memory; the random source's
// errors when encrypting.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/rsa.h"

// Writes the modulus length of ciphertext to out (cap at least that) and
// sets *out_len to it.
uint32_t rsa_encrypt(const rsa_public_key_t& key, const void* msg, size_t msg_len, void* out, size_t cap,
                     size_t* out_len);
// The ciphertext must be exactly the modulus length (else 87). When both
// paddings fail the OAEP attempt's error is returned.
uint32_t rsa_decrypt(const rsa_private_key_t& key, const void* cipher, size_t cipher_len, void* out, size_t cap,
                     size_t* out_len);
// Signs a digest made by the algorithm digest_oid names (any valid dotted
// OID; it goes into the DigestInfo as given).
uint32_t rsa_sign(const rsa_private_key_t& key, const char* digest_oid, const void* digest, size_t digest_len,
                  void* sig, size_t cap, size_t* sig_len);
// Accepts a v1.5 signature whose DigestInfo holds the digest (its algorithm
// identifier is not compared) or whose payload is the bare digest, or a PSS
// signature made with the digest digest_oid names, MGF1 over the same digest
// and salt_len bytes of salt. The signature must be the modulus length (else
// 87).
uint32_t rsa_verify(const rsa_public_key_t& key, const char* digest_oid, const void* digest, size_t digest_len,
                    const void* sig, size_t sig_len, size_t salt_len);
