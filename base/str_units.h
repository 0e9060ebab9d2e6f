// Internal helpers shared by the narrow and wide string operations: the code
// is written once over the unit type (char or char16_t).
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/casefold.h"
#include "base/utf.h"

namespace str_units {

template <class Unit>
const Unit* or_empty(const Unit* s) {
  static constexpr Unit kEmpty[1] = {};
  return s ? s : kEmpty;
}

template <class Unit>
size_t nlen(const Unit* s, size_t max) {
  if (!s) return 0;
  size_t n = 0;
  while (n < max && s[n]) ++n;
  return n;
}

// The unit's value without sign extension.
inline uint32_t raw(char u) { return static_cast<unsigned char>(u); }
inline uint32_t raw(char16_t u) { return u; }

inline size_t decode(const char* s, size_t n, uint32_t* cp) { return utf::decode8(s, n, cp); }
inline size_t decode(const char16_t* s, size_t n, uint32_t* cp) { return utf::decode16(s, n, cp); }

inline uint32_t no_fold(uint32_t cp) { return cp; }

// Compares a[0..na) with b[0..nb) (each also ending at a terminator) by code
// points passed through fold. Two malformed units compare by their raw value.
template <class Unit>
int compare(const Unit* a, size_t na, const Unit* b, size_t nb, uint32_t (*fold)(uint32_t)) {
  a = or_empty(a);
  b = or_empty(b);
  for (;;) {
    uint32_t ca = 0, cb = 0;
    const size_t step_a = decode(a, na, &ca);
    const size_t step_b = decode(b, nb, &cb);
    if (!step_a || !step_b) return step_a ? 1 : step_b ? -1 : 0;
    if (ca == utf::kBadCodePoint && cb == utf::kBadCodePoint) {
      ca = raw(*a);
      cb = raw(*b);
    } else {
      ca = fold(ca);
      cb = fold(cb);
    }
    if (ca != cb) return ca < cb ? -1 : 1;
    a += step_a;
    na -= step_a;
    b += step_b;
    nb -= step_b;
  }
}

}  // namespace str_units
