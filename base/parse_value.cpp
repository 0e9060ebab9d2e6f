// Option texts as values: a word (true/false, yes/no, on/off,
// enable(d)/disable(d) or one of their letters) or a decimal or "0x"
// hexadecimal number. The kind flags tell a caller how the value was written.
#include <cstddef>

#include "base/format.h"

namespace {

bool is_space(char c) { return c == 9 || c == 10 || c == 11 || c == 13 || c == 32; }

char lower(char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; }

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  c = lower(c);
  return c >= 'a' && c <= 'f' ? c - 'a' + 10 : -1;
}

struct span_t {
  const char* p;
  size_t n;
};

// True when the text begins with the lower-case word, case aside.
bool begins_with(span_t text, const char* word) {
  size_t i = 0;
  for (; word[i]; ++i)
    if (i >= text.n || lower(text.p[i]) != word[i]) return false;
  return true;
}

struct word_t {
  const char* text;  // null: the single first letter
  int64_t value;
  uint32_t kind;
};

// Candidates in the order they are tried, by first letter.
bool match_word(span_t text, int64_t* value, uint32_t* kind) {
  using namespace value_kind;
  static const struct {
    char first;
    word_t word;
  } kWords[] = {
      {'t', {"true", 1, true_false}},     {'t', {nullptr, 1, t_f}},
      {'f', {"false", 0, true_false}},    {'f', {nullptr, 0, t_f}},
      {'y', {"yes", 1, yes_no}},          {'y', {nullptr, 1, y_n}},
      {'n', {"no", 0, yes_no}},           {'n', {nullptr, 0, y_n}},
      {'o', {"on", 1, on_off}},           {'o', {"off", 0, on_off}},
      {'e', {"enabled", 1, enabled_disabled}}, {'e', {"enable", 1, enable_disable}},
      {'e', {nullptr, 1, e_d}},
      {'d', {"disabled", 0, enabled_disabled}}, {'d', {"disable", 0, enable_disable}},
      {'d', {nullptr, 0, e_d}},
  };
  const char first = lower(text.p[0]);
  for (const auto& entry : kWords) {
    if (entry.first != first) continue;
    const word_t& w = entry.word;
    if (w.text ? text.n > 1 && begins_with(text, w.text) : text.n == 1) {
      *value = w.value;
      *kind = w.kind;
      return true;
    }
  }
  return false;
}

int64_t parse_number(span_t text, uint32_t* kind) {
  bool negative = false;
  if (text.n && (text.p[0] == '-' || text.p[0] == '+')) {
    negative = text.p[0] == '-';
    ++text.p, --text.n;
  }
  if (negative) *kind |= value_kind::negative;
  uint64_t v = 0;
  if (text.n >= 3 && text.p[0] == '0' && lower(text.p[1]) == 'x' && hex_digit(text.p[2]) >= 0) {
    *kind |= value_kind::hex;
    for (size_t i = 2; i < text.n && hex_digit(text.p[i]) >= 0; ++i) v = v * 16 + uint64_t(hex_digit(text.p[i]));
  } else {
    for (size_t i = 0; i < text.n && text.p[i] >= '0' && text.p[i] <= '9'; ++i) v = v * 10 + uint64_t(text.p[i] - '0');
  }
  return int64_t(negative ? 0 - v : v);
}

}  // namespace

int64_t parse_value(const char* text, size_t max_len, uint32_t* kind) {
  uint32_t ignored;
  if (!kind) kind = &ignored;
  *kind = 0;
  span_t s{text, 0};
  while (text && s.n < max_len && text[s.n]) ++s.n;
  while (s.n && is_space(s.p[0])) ++s.p, --s.n;
  while (s.n && is_space(s.p[s.n - 1])) --s.n;
  if (!s.n) return 0;
  int64_t value;
  if (match_word(s, &value, kind)) return value;
  return parse_number(s, kind);
}
