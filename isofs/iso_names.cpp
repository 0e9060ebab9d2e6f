/*
 * Turns raw identifier and label bytes of a volume into terminated UTF-8, and trims a file's
 * version suffix. Big-endian UCS-2 units are assembled locally and code-page bytes go through
 * ansi_to_utf16. Both paths end in utf16_to_utf8 into the caller's buffer, while UTF-8 identifiers
 * are copied as they are. encoding_from_escapes yields the encoding value that the two decoders
 * take.
 */
#include "isofs/iso_names.h"

#include <cstring>
#include <initializer_list>

#include "base/str.h"
#include "isofs/ansi_text.h"

namespace IsoFs {

namespace {
// Caps the units kept by any decode, so a longer field is cut rather than overrunning the stack
// buffer of decode_identifier.
constexpr size_t kMaxUnits = 500;  // 1000 bytes of UTF-16

size_t ucs2_units(const uint8_t* raw, size_t n, char16_t* out) {
  const size_t units = n / 2 < kMaxUnits ? n / 2 : kMaxUnits;
  // Each unit is the high byte then the low byte: bytes 0x00 0x41 give u'A'. Since units is n / 2,
  // an odd last byte is left out.
  for (size_t i = 0; i < units; ++i) out[i] = static_cast<char16_t>(raw[2 * i] << 8 | raw[2 * i + 1]);
  return units;
}
}  // namespace

size_t decode_identifier(NameEncoding encoding, const uint8_t* raw, size_t n, char* out) {
  char16_t units[kMaxUnits];
  size_t count = 0;
  switch (encoding) {
    case NameEncoding::utf8: {
      // Cutting to kMaxNameBytes leaves room for the terminator. str_len stops at any NUL inside
      // the field, so the result can be shorter than len.
      const size_t len = n < kMaxNameBytes ? n : kMaxNameBytes;
      std::memcpy(out, raw, len);
      out[len] = 0;
      return str_len(out);
    }
    case NameEncoding::ucs2:
      count = ucs2_units(raw, n, units);
      break;
    case NameEncoding::ansi:
      count = ansi_to_utf16(raw, n, units, kMaxUnits);
      break;
  }
  utf16_to_utf8(out, kMaxNameBytes + 1, units, count);
  return str_len(out);
}

size_t strip_version(const char* name, size_t len) {
  const char* semi = nullptr;
  for (size_t i = 0; i < len; ++i)
    if (name[i] == ';') semi = name + i;
  // With no ';', a ';' as the last character, or a suffix starting with '0', the whole name is
  // kept.
  if (!semi || semi + 1 == name + len || semi[1] == '0') return len;
  uint32_t value = 0;
  for (const char* p = semi + 1; p < name + len; ++p) {
    if (*p < '0' || *p > '9') return len;
    value = value * 10 + uint32_t(*p - '0');
    // This is checked after every digit, so a long run of digits stops before value can overflow.
    if (value > 32767) return len;
  }
  size_t cut = size_t(semi - name);
  if (cut >= 2 && name[cut - 1] == '.') --cut;
  return cut;
}

size_t decode_label(NameEncoding encoding, const uint8_t* field, char* out) {
  constexpr size_t kLabelUnits = 49;
  char16_t units[kLabelUnits + 1];
  size_t count = 0;
  switch (encoding) {
    case NameEncoding::ucs2:
      count = ucs2_units(field, 32, units);
      break;
    case NameEncoding::utf8:
      count = utf8_to_utf16(units, kLabelUnits + 1, reinterpret_cast<const char*>(field), 32);
      if (count > kLabelUnits) count = kLabelUnits;
      break;
    case NameEncoding::ansi:
      count = ansi_to_utf16(field, 32, units, kLabelUnits);
      break;
  }
  // The first NUL unit ends the label, and setting count to i also ends this loop. Trailing spaces
  // then go, so a label padded with spaces to 32 bytes keeps only its text.
  for (size_t i = 0; i < count; ++i)
    if (units[i] == 0) count = i;
  while (count > 0 && units[count - 1] == u' ') --count;
  utf16_to_utf8(out, kLabelBytes, units, count);
  return str_len(out);
}

uint8_t encoding_from_escapes(const uint8_t* field) {
  char text[33];
  std::memcpy(text, field, 32);
  text[32] = 0;
  // A match needs the three escape bytes followed by a NUL. Bytes after that NUL are never
  // compared, but a field padded with spaces right after the escape matches nothing and gives 0.
  for (const char* ucs2 : {"%/@", "%/C", "%/E"})
    if (std::strcmp(text, ucs2) == 0) return uint8_t(NameEncoding::ucs2);
  for (const char* utf8 : {"%/G", "%/H", "%/I"})
    if (std::strcmp(text, utf8) == 0) return uint8_t(NameEncoding::utf8);
  return 0;
}

}  // namespace IsoFs
