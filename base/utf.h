// Code-point level UTF-8 and UTF-16 coding, lenient in both directions.
// Malformed input decodes to kBadCodePoint and advances one unit (an
// overlong UTF-8 form is one bad character as long as the whole form); values that
// a form cannot hold encode as 0xFF (UTF-8) or 0xFFFF (UTF-16).
#pragma once
#include <cstddef>
#include <cstdint>

namespace utf {

constexpr uint32_t kBadCodePoint = 0xFFFFFFFF;
constexpr size_t kUnbounded = SIZE_MAX;

// Decodes one code point from s[0..n). Returns the number of bytes consumed
// (0 at a zero byte or when n is 0, which ends the string).
size_t decode8(const char* s, size_t n, uint32_t* cp);
// Decodes one code point from s[0..n) units; same contract as decode8.
size_t decode16(const char16_t* s, size_t n, uint32_t* cp);

// Number of units cp needs in each form.
size_t length8(uint32_t cp);
size_t length16(uint32_t cp);
// Writes cp; the caller guarantees room for length8/length16 units.
size_t encode8(uint32_t cp, char* out);
size_t encode16(uint32_t cp, char16_t* out);

}  // namespace utf
