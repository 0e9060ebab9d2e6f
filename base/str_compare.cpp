// Searching and comparing by code points, exactly or case-insensitively.
#include "base/str.h"
#include "base/str_units.h"

using str_units::compare;
using str_units::or_empty;

namespace {

// Returns the first position whose code point equals ch, or null once the terminator comes first;
// a null s reads as empty.
template <class Unit>
const Unit* find_char(const Unit* s, uint32_t ch) {
  s = or_empty(s);
  uint32_t cp = 0;
  for (size_t step; (step = str_units::decode(s, SIZE_MAX, &cp)) != 0; s += step)
    if (cp == ch) return s;
  return nullptr;
}

// Position after count code points of s, or at its terminator.
const char* skip_points(const char* s, size_t count) {
  uint32_t cp = 0;
  // Testing count first makes a count of 0 return s without decoding.
  for (size_t step; count && (step = str_units::decode(s, SIZE_MAX, &cp)) != 0; --count) s += step;
  return s;
}

// Steps one code point at a time, so a malformed unit counts as one; null gives 0.
size_t code_points(const char* s) {
  size_t count = 0;
  for (s = or_empty(s); *s; s = skip_points(s, 1)) ++count;
  return count;
}

uint32_t ascii_upper(uint32_t u) { return u >= 'a' && u <= 'z' ? u - ('a' - 'A') : u; }

// Compares a[0..na) with b (both also ending at a terminator) unit by unit
// with ASCII letters folded.
template <class Unit>
int icmp_ascii(const Unit* a, size_t na, const Unit* b) {
  a = or_empty(a);
  b = or_empty(b);
  for (size_t i = 0;; ++i) {
    // Past na units a reads as a terminator: a = "Hello world", prefix "HELLO", na = 5, so at i =
    // 5 both sides are 0 and the result is 0.
    const uint32_t ca = i < na ? ascii_upper(str_units::raw(a[i])) : 0;
    const uint32_t cb = ascii_upper(str_units::raw(b[i]));
    if (ca != cb) return ca < cb ? -1 : 1;
    if (ca == 0) return 0;
  }
}

}  // namespace

const char* str_find_char(const char* s, uint32_t ch) { return find_char(s, ch); }
const char16_t* wstr_find_char(const char16_t* s, uint32_t ch) { return find_char(s, ch); }

// For s = "abc" and needle "bc", needle_points is 2: "ab" fails, then "bc" at s + 1 matches.
const char* str_find(const char* s, const char* needle) {
  s = or_empty(s);
  const size_t needle_points = code_points(needle);
  for (;;) {
    const char* end = skip_points(s, needle_points);
    // A remainder shorter than the needle ends first and compares unequal, so no match runs past
    // the end; an empty needle matches at s.
    if (compare(s, size_t(end - s), needle, SIZE_MAX, str_units::no_fold) == 0) return s;
    // Tested after the compare so that an empty needle still matches an empty s.
    if (!*s) return nullptr;
    s = skip_points(s, 1);
  }
}

int str_cmp(const char* a, const char* b) { return compare(a, SIZE_MAX, b, SIZE_MAX, str_units::no_fold); }
int wstr_cmp(const char16_t* a, const char16_t* b) { return compare(a, SIZE_MAX, b, SIZE_MAX, str_units::no_fold); }
int str_icmp_unicode(const char* a, const char* b) { return compare(a, SIZE_MAX, b, SIZE_MAX, casefold); }
int wstr_icmp_unicode(const char16_t* a, const char16_t* b) { return compare(a, SIZE_MAX, b, SIZE_MAX, casefold); }

int str_icmp_ascii(const char* a, const char* b) { return icmp_ascii(a, SIZE_MAX, b); }
int wstr_icmp_ascii(const char16_t* a, const char16_t* b) { return icmp_ascii(a, SIZE_MAX, b); }
int str_icmp_prefix_ascii(const char* a, const char* prefix) { return icmp_ascii(a, str_len(prefix), prefix); }
int wstr_icmp_prefix_ascii(const char16_t* a, const char16_t* prefix) {
  return icmp_ascii(a, wstr_len(prefix), prefix);
}
