// Names and labels of ISO 9660 volumes: identifiers in the active code page,
// big-endian UCS-2 (Joliet) or UTF-8, and the ";version" suffix of files.
#pragma once
#include <cstddef>
#include <cstdint>

namespace IsoFs {

enum class NameEncoding : uint8_t { ansi = 1, ucs2 = 2, utf8 = 3 };

// The longest name kept, in UTF-8 bytes; longer names are cut.
constexpr size_t kMaxNameBytes = 499;

// Decodes an identifier into out as terminated UTF-8 of at most
// kMaxNameBytes bytes (UCS-2: an odd last byte is dropped). Returns the
// length. out holds kMaxNameBytes + 1 bytes.
size_t decode_identifier(NameEncoding encoding, const uint8_t* raw, size_t n, char* out);

// The length of name without its ";" version suffix. The suffix after the
// last ";" goes only when it is decimal digits, does not start with "0" and
// is at most 32767; a "." just before the ";" then goes too, unless it is the
// name's first character ("FILE.;1" -> "FILE", ".;1" -> "."). Otherwise the
// whole length.
size_t strip_version(const char* name, size_t len);

// The 32-byte volume identifier as terminated UTF-8 without trailing spaces,
// in out of at most 200 bytes. Returns the length.
constexpr size_t kLabelBytes = 200;
size_t decode_label(NameEncoding encoding, const uint8_t* field, char* out);

// Escape sequences of a supplementary or enhanced descriptor: the encoding
// they select, or 0 when they select none we read.
uint8_t encoding_from_escapes(const uint8_t* field);

}  // namespace IsoFs
