// Inside the format engine: one conversion's parsed fields and the
// width-independent pieces (number layout, UUID and date texts) that the
// narrow and wide engines share. Not for use outside base/format*.cpp.
#pragma once
#include <cstddef>
#include <cstdint>

namespace fmt_engine {

constexpr int kNoPrecision = -1;

struct conv_spec {
  bool left = false;   // "-"
  bool plus = false;   // "+"
  bool space = false;  // " "
  bool alt = false;    // "#"
  bool zero = false;   // "0"
  int width = 0;
  int precision = kNoPrecision;
  int bits = 0;       // integer size from the size field; 0 when none was given
  int char_bits = 0;  // 8 or 16 when the size picks a string or character width
};

// A number as the engine writes it: leading spaces, head (sign and prefix),
// zeros, digits (most significant first), trailing spaces.
struct number_text {
  size_t lead_spaces = 0;
  char head[3] = {};
  size_t head_len = 0;
  size_t zeros = 0;
  char digits[24] = {};
  size_t digit_len = 0;
  size_t trail_spaces = 0;
};

// sign is '-', '+', ' ' or 0 for none; base is 8, 10 or 16.
number_text layout_number(const conv_spec& conv, uint64_t magnitude, char sign, unsigned base,
                          bool upper);

constexpr size_t kUuidChars = 36;
constexpr size_t kDateChars = 19;        // YYYY-MM-DD hh:mm:ss
constexpr size_t kDateMillisChars = 23;  // YYYY-MM-DD hh:mm:ss.fff

// Writes the 36 characters of a UUID held in the Windows GUID layout.
void uuid_text(const unsigned char* bytes, bool upper, char* out);
// Writes the date of a 1601-based 100-ns count; returns the characters
// written (kDateChars or kDateMillisChars).
size_t date_text(uint64_t units, bool millis, char* out);

}  // namespace fmt_engine
