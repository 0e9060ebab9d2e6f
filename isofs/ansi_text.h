// Text in the system's active code page (names of ISO 9660 primary volumes).
#pragma once
#include <cstddef>
#include <cstdint>

namespace IsoFs {

// Converts n bytes to UTF-16, one character at a time: a lead byte of a
// double-byte code page takes the next byte with it, and a character that
// does not convert becomes U+FFFF. Writes at most cap units, whole
// characters only, and returns the number written (no terminator).
size_t ansi_to_utf16(const uint8_t* in, size_t n, char16_t* out, size_t cap);

}  // namespace IsoFs
