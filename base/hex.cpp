// Bytes as lowercase hexadecimal text.
#include "base/str.h"

char* mp_hex_encode(malloc_i* mp, const void* bytes, size_t len) {
  // Lengths whose 2 * len + 1 would overflow size_t are refused; null also means the allocation
  // failed.
  if (len > (SIZE_MAX - 1) / 2) return nullptr;
  auto* out = static_cast<char*>(mp->alloc(2 * len + 1));
  if (!out) return nullptr;
  static constexpr char kDigits[] = "0123456789abcdef";
  const auto* in = static_cast<const unsigned char*>(bytes);
  // Each byte becomes two characters, high nibble first.
  for (size_t i = 0; i < len; ++i) {
    out[2 * i] = kDigits[in[i] >> 4];
    out[2 * i + 1] = kDigits[in[i] & 15];
  }
  return out;
}
