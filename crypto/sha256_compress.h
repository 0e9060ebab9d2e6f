// The SHA-256 compression function in its two forms: portable, and with the
// processor's SHA extensions (usable when sha256_ni_usable() says so).
#pragma once
#include <cstddef>
#include <cstdint>

extern const uint32_t kSha256Rounds[64];

void sha256_compress_portable(uint32_t state[8], const uint8_t* blocks, size_t count);
void sha256_compress_ni(uint32_t state[8], const uint8_t* blocks, size_t count);
bool sha256_ni_usable();
