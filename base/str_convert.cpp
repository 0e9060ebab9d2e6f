// Conversions between UTF-8 and UTF-16, into caller buffers and onto
// allocators, and plain duplicates onto allocators.
#include <cstring>

#include "base/str.h"
#include "base/str_units.h"
#include "base/two_pass.h"

namespace {

size_t encoded_length(uint32_t cp, char*) { return utf::length8(cp); }
size_t encoded_length(uint32_t cp, char16_t*) { return utf::length16(cp); }
size_t encode(uint32_t cp, char* out) { return utf::encode8(cp, out); }
size_t encode(uint32_t cp, char16_t* out) { return utf::encode16(cp, out); }

// Converts code point by code point. Once a character does not fit, nothing
// more is written, so the buffer holds a whole-character prefix.
template <class In, class Out>
size_t convert(Out* out, size_t cap, const In* s, size_t max) {
  s = str_units::or_empty(s);
  const size_t room = out && cap ? cap - 1 : 0;
  size_t need = 0, written = 0;
  uint32_t cp = 0;
  for (size_t step; (step = str_units::decode(s, max, &cp)) != 0; s += step, max -= step) {
    const size_t n = encoded_length(cp, out);
    if (written == need && need + n <= room) written += encode(cp, out + written);
    need += n;
  }
  if (out && cap) out[written] = 0;
  return need;
}

template <class Unit>
Unit* dup(malloc_i* mp, const Unit* s, size_t max) {
  const size_t len = str_units::nlen(s, max);
  auto* out = static_cast<Unit*>(mp->alloc((len + 1) * sizeof(Unit)));
  if (out && len) std::memcpy(out, s, len * sizeof(Unit));
  return out;
}

}  // namespace

size_t utf16_to_utf8(char* out, size_t cap, const char16_t* s, size_t max) { return convert(out, cap, s, max); }
size_t utf8_to_utf16(char16_t* out, size_t cap, const char* s, size_t max) { return convert(out, cap, s, max); }

char* mp_dup(malloc_i* mp, const char* s, size_t max) { return dup(mp, s, max); }
char16_t* mp_wdup(malloc_i* mp, const char16_t* s, size_t max) { return dup(mp, s, max); }

char* mp_wide_to_narrow(malloc_i* mp, const char16_t* s, size_t max) {
  return mp_two_pass<char>(mp, [&](char* buf, size_t cap) { return utf16_to_utf8(buf, cap, s, max); });
}

char16_t* mp_narrow_to_wide(malloc_i* mp, const char* s, size_t max) {
  return mp_two_pass<char16_t>(mp, [&](char16_t* buf, size_t cap) { return utf8_to_utf16(buf, cap, s, max); });
}
