// CRC-32 of zlib and PNG (reflected polynomial 0xEDB88320, initial value all
// ones, final inversion), computed from a table made once per process.
#pragma once
#include <cstddef>
#include <cstdint>

// Continues a CRC: crc32_update(0, ...) starts one, and the value after each
// call is the CRC of everything passed so far.
uint32_t crc32_update(uint32_t crc, const void* data, size_t len);
inline uint32_t crc32_of(const void* data, size_t len) { return crc32_update(0, data, len); }
