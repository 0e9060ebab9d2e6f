// Wildcard matching with "?" and "*", ASCII case-insensitive. A mismatch
// sends the matcher back to the most recent "*", which then absorbs one more
// character. Earlier stars never need to be revisited: anything they could
// absorb in addition, the most recent one can absorb as well, so one saved
// position suffices for any number of stars and the work stays within
// pattern length times text length.
#include "base/str.h"
#include "base/utf.h"

namespace {

uint32_t fold_ascii(uint32_t cp) { return cp >= 'a' && cp <= 'z' ? cp - ('a' - 'A') : cp; }

// Whether pattern character pc (at p) matches text character tc (at t).
bool matches(const char* p, uint32_t pc, const char* t, uint32_t tc) {
  if (pc == '?') return true;
  if (pc == utf::kBadCodePoint && tc == utf::kBadCodePoint) return *p == *t;
  return fold_ascii(pc) == fold_ascii(tc);
}

// Length in bytes of the character at s (0 at the terminator).
size_t char_length(const char* s, uint32_t* cp) { return utf::decode8(s, SIZE_MAX, cp); }

}  // namespace

bool str_wildcard_match(const char* pattern, const char* text) {
  const char* p = pattern ? pattern : "";
  const char* t = text ? text : "";
  const char* star = nullptr;  // the pattern just after the most recent "*"
  const char* star_text = nullptr;  // where the text resumes when it absorbs more
  for (;;) {
    uint32_t tc = 0, pc = 0;
    const size_t t_len = char_length(t, &tc);
    const size_t p_len = char_length(p, &pc);
    if (p_len && pc == '*') {
      p += p_len;
      star = p;
      star_text = t;
      continue;
    }
    if (!t_len && !p_len) return true;
    if (t_len && p_len && matches(p, pc, t, tc)) {
      p += p_len;
      t += t_len;
      continue;
    }
    // Mismatch: let the most recent star absorb one more character.
    if (!star || !*star_text) return false;
    star_text += char_length(star_text, &tc);
    p = star;
    t = star_text;
  }
}
