// POSIX stand-in: the active code page is taken to be Windows-1252, the usual
// one of the Windows systems these media come from.
#include "isofs/ansi_text.h"

namespace IsoFs {

namespace {
// 0x80..0x9F; 0xFFFF marks the five unassigned bytes.
constexpr char16_t kHigh[32] = {
    0x20AC, 0xFFFF, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0xFFFF, 0x017D, 0xFFFF, 0xFFFF, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0xFFFF, 0x017E, 0x0178};
}  // namespace

size_t ansi_to_utf16(const uint8_t* in, size_t n, char16_t* out, size_t cap) {
  size_t written = 0;
  for (size_t i = 0; i < n && written < cap; ++i)
    out[written++] = in[i] >= 0x80 && in[i] < 0xA0 ? kHigh[in[i] - 0x80] : char16_t{in[i]};
  return written;
}

}  // namespace IsoFs
