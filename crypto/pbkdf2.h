// PBKDF2 with HMAC over the given digest.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/digest.h"

// Fills out[0..out_len) with derived key material. Block i (from 1) is
// U1 ^ U2 ^ ... with U1 = HMAC(password, salt || i as 4 bytes big-endian) and
// each further U the HMAC of the one before; iteration counts 0 and 1 both
// give U1 alone. Errors as hmac_c::create (87, 14).
uint32_t pbkdf2(void* out, size_t out_len, digest_ctor ctor, const void* password, size_t password_len,
                const void* salt, size_t salt_len, uint32_t iterations);
