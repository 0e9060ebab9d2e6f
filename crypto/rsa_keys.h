// RSA key import from DER and PEM, and export to DER.
//
// Public keys: RSAPublicKey (SEQUENCE { modulus, exponent }) or the same
// wrapped in SubjectPublicKeyInfo (its BIT STRING holds the RSAPublicKey).
// Private keys: RSAPrivateKey (version 0 and eight INTEGERs) or the same
// wrapped in a PKCS #8 PrivateKeyInfo (its OCTET STRING holds it).
// PEM: the text after the "-----BEGIN RSA PUBLIC KEY-----" or
// "-----BEGIN PUBLIC KEY-----" line up to the matching end line (or the end
// of the text) is Base64 of one of the DER forms; a text without a begin
// line is taken whole as Base64.
//
// Errors: 11 for any structural mismatch or numbers that cannot be a key, 87
// for a modulus beyond 8192 bits, 14 out of memory. On failure *out stays
// null.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/rsa.h"

uint32_t rsa_public_from_der(const void* der, size_t len, rsa_public_key_t** out);
uint32_t rsa_private_from_der(const void* der, size_t len, rsa_private_key_t** out);
uint32_t rsa_public_from_pem(const char* text, size_t len, rsa_public_key_t** out);

// Export as RSAPublicKey and RSAPrivateKey. *len receives the encoded length;
// 39 when it exceeds cap (nothing useful is written then).
uint32_t rsa_public_to_der(const rsa_public_key_t& key, uint8_t* out, size_t cap, size_t* len);
uint32_t rsa_private_to_der(const rsa_private_key_t& key, uint8_t* out, size_t cap, size_t* len);
