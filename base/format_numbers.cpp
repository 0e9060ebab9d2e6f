/*
 * Lays out one integer conversion without writing it: digits are made least significant first and
 * reversed, then the head, precision zeros and width padding are counted, so a writer only emits
 * number_text's five parts in order.
 */
#include <algorithm>

#include "base/format_engine.h"

namespace fmt_engine {

number_text layout_number(const conv_spec& conv, uint64_t magnitude, char sign, unsigned base,
                          bool upper) {
  number_text t;
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  char reversed[sizeof t.digits];
  do {
    reversed[t.digit_len++] = symbols[magnitude % base];
    magnitude /= base;
  } while (magnitude);
  std::reverse_copy(reversed, reversed + t.digit_len, t.digits);

  if (sign) t.head[t.head_len++] = sign;
  if (conv.alt && base != 10) {
    t.head[t.head_len++] = '0';
    if (base == 16) t.head[t.head_len++] = upper ? 'X' : 'x';
  }
  const size_t precision = conv.precision < 0 ? 0 : size_t(conv.precision);
  t.zeros = precision > t.digit_len ? precision - t.digit_len : 0;
  // With width 8, precision 3, value 5 and sign '-': one digit, two zeros, head 1, body 4, so pad
  // is 4.
  const int64_t body = int64_t(std::max(t.digit_len, precision) + t.head_len);
  const size_t pad = conv.width > body ? size_t(conv.width - body) : 0;
  // The zero flag fills the field with zeros whatever "-" says.
  if (conv.zero)
    t.zeros += pad;
  else if (conv.left)
    t.trail_spaces = pad;
  else
    t.lead_spaces = pad;
  return t;
}

}  // namespace fmt_engine
