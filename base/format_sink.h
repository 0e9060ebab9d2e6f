// Inside the format engine: the sink every unit of output goes through, and
// the writer for strings, characters, UUIDs and dates. The sink counts what
// the whole text needs and stores only what fits. Not for use outside
// base/format*.cpp.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "base/format_engine.h"
#include "base/utf.h"

namespace fmt_engine {

inline size_t decode(const char* s, size_t n, uint32_t* cp) { return utf::decode8(s, n, cp); }
inline size_t decode(const char16_t* s, size_t n, uint32_t* cp) { return utf::decode16(s, n, cp); }
inline size_t encode(uint32_t cp, char* out) { return utf::encode8(cp, out); }
inline size_t encode(uint32_t cp, char16_t* out) { return utf::encode16(cp, out); }

template <class Unit>
class sink_c {
 public:
  sink_c(Unit* buf, size_t cap) : buf_(cap ? buf : nullptr), room_(buf && cap ? cap - 1 : 0) {}

  void put(Unit u) {
    if (count_ < room_) buf_[count_] = u;
    ++count_;
  }
  void fill(Unit u, size_t n) {
    if (count_ < room_) std::fill_n(buf_ + count_, std::min(n, room_ - count_), u);
    count_ += n;
  }
  void put_ascii(const char* s, size_t n) {
    for (size_t i = 0; i < n; ++i) put(Unit(s[i]));
  }
  void put_code_point(uint32_t cp) {
    Unit units[6];
    const size_t n = encode(cp, units);
    for (size_t i = 0; i < n; ++i) put(units[i]);
  }
  size_t count() const { return count_; }
  size_t finish() {
    if (buf_) buf_[std::min(count_, room_)] = 0;
    return count_;
  }

 private:
  Unit* buf_;
  size_t room_;
  size_t count_ = 0;
};

// Code-point sources for the text writer: a string of either width (null
// reads as empty), or one character.
template <class Src>
struct string_cursor {
  const Src* s;
  size_t n;
  bool next(uint32_t* cp) {
    const size_t k = s ? decode(s, n, cp) : 0;
    s += k;
    n -= k;
    return k != 0;
  }
};

struct char_cursor {
  uint32_t cp;
  bool done = false;
  bool next(uint32_t* out) {
    *out = cp;
    return !std::exchange(done, true);
  }
};

// Strings, characters, UUIDs and dates: the precision limits the characters
// written and the width pads the result with spaces.
template <class Unit, class Cursor>
void write_text(sink_c<Unit>& out, const conv_spec& conv, Cursor text) {
  const size_t limit = conv.precision < 0 ? SIZE_MAX : size_t(conv.precision);
  size_t chars = 0;
  uint32_t cp;
  for (Cursor counter = text; chars < limit && counter.next(&cp);) ++chars;
  const size_t pad = size_t(conv.width) > chars ? size_t(conv.width) - chars : 0;
  if (!conv.left) out.fill(' ', pad);
  for (size_t i = 0; i < chars && text.next(&cp); ++i) out.put_code_point(cp);
  if (conv.left) out.fill(' ', pad);
}

}  // namespace fmt_engine
