/*
 * Decodes one code point at a time from UTF-8 or UTF-16 and encodes code points back. Each decoder
 * returns the units it consumed and 0 at a terminator or an exhausted bound, so caller loops stop
 * there without a separate length. length8 and length16 give exactly the units encode8 and
 * encode16 write for the same value, so callers can size a buffer before encoding.
 */
#include "base/utf.h"

namespace utf {

size_t decode8(const char* s, size_t n, uint32_t* cp) {
  if (n == 0 || s[0] == 0) return 0;
  const auto b = static_cast<unsigned char>(s[0]);
  if (b < 0x80) {
    *cp = b;
    return 1;
  }
  size_t extra;
  uint32_t value;
  if (b >= 0xC0 && b <= 0xDF) {
    extra = 1;
    value = b & 0x1F;
  } else if (b >= 0xE0 && b <= 0xEF) {
    extra = 2;
    value = b & 0x0F;
  } else if (b >= 0xF0 && b <= 0xF7) {
    extra = 3;
    value = b & 0x07;
  } else {
    *cp = kBadCodePoint;
    return 1;
  }
  // The lead byte needs extra more units inside the bound n; when they are not there, only the
  // lead is consumed.
  if (extra >= n) {
    *cp = kBadCodePoint;
    return 1;
  }
  for (size_t i = 1; i <= extra; ++i) {
    const auto c = static_cast<unsigned char>(s[i]);
    // A terminator is not a continuation byte, so a string that ends mid-sequence stops here,
    // before any read past it.
    if ((c & 0xC0) != 0x80) {
      *cp = kBadCodePoint;
      return 1;
    }
    // Each continuation byte adds 6 bits: "\xC3\xA9" starts with value 0x03, then (0x03 << 6) |
    // 0x29 gives 0xE9, returned with step 2.
    value = (value << 6) | (c & 0x3F);
  }
  // An overlong form would let "\xC0\xAF" pass every check made on the
  // bytes and come out as "/" after conversion: it is one bad character.
  static const uint32_t kShortest[4] = {0, 0x80, 0x800, 0x10000};
  *cp = value < kShortest[extra] ? kBadCodePoint : value;
  return extra + 1;
}

size_t decode16(const char16_t* s, size_t n, uint32_t* cp) {
  if (n == 0 || s[0] == 0) return 0;
  const uint32_t u = s[0];
  if (u < 0xD800 || u > 0xDFFF) {
    *cp = u;
    return 1;
  }
  // A high surrogate followed by a low one combines; D83D DE00 gives 0x10000 + (0x3D << 10) +
  // 0x200 = 0x1F600. The n > 1 test keeps the second read in bounds.
  if (u <= 0xDBFF && n > 1 && s[1] >= 0xDC00 && s[1] <= 0xDFFF) {
    *cp = 0x10000 + ((u - 0xD800) << 10) + (uint32_t(s[1]) - 0xDC00);
    return 2;
  }
  *cp = kBadCodePoint;
  return 1;
}

size_t length8(uint32_t cp) {
  if (cp <= 0x7F) return 1;
  if (cp <= 0x7FF) return 2;
  if (cp <= 0xFFFF) return 3;
  if (cp <= 0x1FFFFF) return 4;
  if (cp <= 0x3FFFFFF) return 5;
  if (cp <= 0x7FFFFFFE) return 6;
  // Values above 0x7FFFFFFE, kBadCodePoint among them, take one byte, matching the single 0xFF
  // that encode8 writes.
  return 1;
}

size_t length16(uint32_t cp) { return cp >= 0x10000 && cp <= 0x10FFFF ? 2 : 1; }

size_t encode8(uint32_t cp, char* out) {
  const size_t n = length8(cp);
  if (cp > 0x7FFFFFFE) {
    out[0] = char(0xFF);
    return 1;
  }
  if (n == 1) {
    out[0] = char(cp);
    return 1;
  }
  static const unsigned char kLead[7] = {0, 0, 0xC0, 0xE0, 0xF0, 0xF8, 0xFC};
  // Continuation bytes are filled from the end, 6 bits each; 0xE9 gives out[1] = 0xA9, leaving 3
  // for the lead, 0xC0 | 3 = 0xC3.
  for (size_t i = n - 1; i > 0; --i) {
    out[i] = char(0x80 | (cp & 0x3F));
    cp >>= 6;
  }
  out[0] = char(kLead[n] | cp);
  return n;
}

size_t encode16(uint32_t cp, char16_t* out) {
  if (cp <= 0xFFFF) {
    out[0] = char16_t(cp);
    return 1;
  }
  if (cp <= 0x10FFFF) {
    cp -= 0x10000;
    out[0] = char16_t(0xD800 + (cp >> 10));
    out[1] = char16_t(0xDC00 + (cp & 0x3FF));
    return 2;
  }
  out[0] = 0xFFFF;
  return 1;
}

}  // namespace utf
