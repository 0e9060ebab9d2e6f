// Windows backend: the active code page through MultiByteToWideChar.
#include "isofs/ansi_text.h"

#include "base/win32/windows_min.h"

namespace IsoFs {

size_t ansi_to_utf16(const uint8_t* in, size_t n, char16_t* out, size_t cap) {
  size_t written = 0;
  for (size_t i = 0; i < n;) {
    // A DBCS lead byte takes two bytes unless it is the last one. A byte or pair that fails to
    // convert becomes one 0xFFFF unit.
    const int len = IsDBCSLeadByte(in[i]) && i + 1 < n ? 2 : 1;
    wchar_t units[2];
    int got = MultiByteToWideChar(CP_ACP, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(in + i), len,
                                  units, 2);
    if (got <= 0) {
      units[0] = 0xFFFF;
      got = 1;
    }
    // Stops before a character whose units would not all fit, so out never gets more than cap
    // units.
    if (written + got > cap) break;
    for (int k = 0; k < got; ++k) out[written++] = static_cast<char16_t>(units[k]);
    i += len;
  }
  return written;
}

}  // namespace IsoFs
