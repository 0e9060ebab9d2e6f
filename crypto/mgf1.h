// MGF1 mask generation: the mask is digest(seed || counter) for a 4-byte
// big-endian counter from 0, concatenated, and XORed into target.
#pragma once
#include <cstddef>
#include <cstdint>

#include "crypto/digest.h"

// Errors: 14 when the digest cannot be created.
uint32_t mgf1_xor(digest_ctor ctor, const void* seed, size_t seed_len, void* target, size_t target_len);
