/*
 * Computes a table-driven, reflected CRC-32; the table is built once by a function-local static.
 */
#include "container/crc32.h"

namespace {

struct crc_table_t {
  uint32_t entry[256];
  crc_table_t() {
    for (uint32_t i = 0; i < 256; ++i) {
      uint32_t c = i;
      // Eight shift-and-XOR steps give the CRC of the single byte i.
      for (int k = 0; k < 8; ++k) c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      entry[i] = c;
    }
  }
};

const crc_table_t& table() {
  static const crc_table_t t;  // built on first use, thread-safe
  return t;
}

}  // namespace

uint32_t crc32_update(uint32_t crc, const void* data, size_t len) {
  const uint32_t* t = table().entry;
  auto* p = static_cast<const uint8_t*>(data);
  // Inverting both on entry and on exit lets a returned CRC be passed straight back in to continue
  // the computation.
  crc = ~crc;
  while (len--) crc = t[(crc ^ *p++) & 0xFF] ^ (crc >> 8);
  return ~crc;
}
