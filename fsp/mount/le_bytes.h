// Little-endian fields of the extension's request and answer records.
#pragma once
#include <cstddef>
#include <cstdint>

inline uint32_t zrl_load32(const uint8_t* p) {
  // Combining bytes lowest first gives the same value regardless of host byte order or alignment.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

inline void zrl_store32(uint8_t* p, uint32_t v) {
  // Writes the lowest byte first, matching zrl_load32.
  for (int i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

inline void zrl_store64(uint8_t* p, uint64_t v) {
  for (int i = 0; i < 8; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
