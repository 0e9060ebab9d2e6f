#include "base/datetime.h"
#include "base/format_engine.h"

namespace fmt_engine {
namespace {

// Writes v in exactly n decimal digits (higher digits are dropped).
char* put_digits(char* out, uint32_t v, int n) {
  for (int i = n - 1; i >= 0; --i, v /= 10) out[i] = char('0' + v % 10);
  return out + n;
}

}  // namespace

void uuid_text(const unsigned char* bytes, bool upper, char* out) {
  // The first three groups are little-endian numbers; the rest are bytes in
  // order. -1 marks a hyphen.
  static constexpr int kOrder[] = {3, 2, 1, 0, -1, 5, 4, -1, 7, 6, -1, 8, 9, -1, 10, 11, 12, 13, 14, 15};
  const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
  for (int index : kOrder) {
    if (index < 0) {
      *out++ = '-';
      continue;
    }
    *out++ = symbols[bytes[index] >> 4];
    *out++ = symbols[bytes[index] & 15];
  }
}

size_t date_text(uint64_t units, bool millis, char* out) {
  const civil_time_t t = civil_from_units(units);
  char* p = put_digits(out, t.year % 10000, 4);
  *p++ = '-';
  p = put_digits(p, t.month, 2);
  *p++ = '-';
  p = put_digits(p, t.day, 2);
  *p++ = ' ';
  p = put_digits(p, t.hour, 2);
  *p++ = ':';
  p = put_digits(p, t.minute, 2);
  *p++ = ':';
  p = put_digits(p, t.second, 2);
  if (millis) {
    *p++ = '.';
    p = put_digits(p, t.millisecond, 3);
  }
  return size_t(p - out);
}

}  // namespace fmt_engine
