// The format engine, written once over the output unit: char writes UTF-8,
// char16_t writes UTF-16. Ordinary format units are copied as they are;
// strings and characters are decoded from their own form and encoded into
// the output's form code point by code point.
#include <algorithm>

#include "base/datetime.h"
#include "base/format.h"
#include "base/format_engine.h"
#include "base/format_sink.h"
#include "base/two_pass.h"

namespace {
using fmt_engine::char_cursor;
using fmt_engine::conv_spec;
using fmt_engine::sink_c;
using fmt_engine::string_cursor;
using fmt_engine::write_text;

// The cap for digit-string widths and precisions, so long digit runs saturate instead of
// overflowing.
constexpr int kIntMax = 0x7FFFFFFF;

template <class Unit>
bool is_digit(Unit u) {
  return u >= '0' && u <= '9';
}

// Runs one format string: out_ collects and counts output units, and args_ points at a va_list
// copy owned by run_engine, so arguments are read from the first one on.
template <class Unit>
class engine_c {
 public:
  engine_c(Unit* buf, size_t cap, va_list* args) : out_(buf, cap), args_(args) {}

  // A null format writes nothing; the loop also stops when a conversion runs into the terminator,
  // and finish's result is what the public calls return.
  size_t run(const Unit* f) {
    while (f && *f) {
      if (*f == '%')
        f = conversion(f + 1);
      else
        out_.put(*f++);
    }
    return out_.finish();
  }

 private:
  // Bit widths for conversions of the output's own unit and of the other form: a char engine
  // treats C and S as 16-bit, a char16_t engine as 8-bit.
  static constexpr int kOwnBits = int(sizeof(Unit) * 8);
  static constexpr int kOtherBits = sizeof(Unit) == 1 ? 16 : 8;

  // p follows the "%". Returns where the format goes on, or null when it
  // ends inside the conversion.
  const Unit* conversion(const Unit* p) {
    conv_spec conv;
    p = flags(p, &conv);
    p = count_field(p, &conv.width);
    // A negative "*" width becomes zero here; it does not turn on left alignment.
    conv.width = std::max(conv.width, 0);
    if (*p == '.') {
      p = count_field(p + 1, &conv.precision);
      conv.precision = std::max(conv.precision, fmt_engine::kNoPrecision);
    }
    // An "I" not followed by 8, 16, 32 or 64 ends the conversion without output, and the format
    // resumes just after the "I", so "%Iz" writes "z".
    if (*p == 'I') {
      const Unit* after = i_size(p + 1, &conv);
      if (!after) return p + 1;
      p = after;
    } else {
      p = letter_size(p, &conv);
    }
    // The format ended inside the conversion; returning null makes run stop.
    if (!*p) return nullptr;
    convert(*p, conv);
    return p + 1;
  }

  static const Unit* flags(const Unit* p, conv_spec* conv) {
    for (;; ++p) {
      switch (*p) {
        case '-': conv->left = true; break;
        case '+': conv->plus = true; break;
        case ' ': conv->space = true; break;
        case '#': conv->alt = true; break;
        case '0': conv->zero = true; break;
        default: return p;
      }
    }
  }

  // Width or precision: digits (capped at the largest int) or "*" taking an
  // int argument. A negative width pads nothing; a negative precision is none.
  const Unit* count_field(const Unit* p, int* value) {
    if (*p == '*') {
      *value = va_arg(*args_, int);
      return p + 1;
    }
    int64_t v = 0;
    // Each step is clamped, so "99999999999" yields 2147483647 rather than overflowing.
    for (; is_digit(*p); ++p) v = std::min<int64_t>(v * 10 + (*p - '0'), kIntMax);
    *value = int(v);
    return p;
  }

  // The digits of "I8", "I16", "I32" or "I64" at p; returns the end of the
  // size, or null when the "I" is not a size.
  static const Unit* i_size(const Unit* p, conv_spec* conv) {
    static const struct {
      char digits[3];
      int bits;
      int char_bits;
    } kSizes[] = {{"8", 8, 8}, {"16", 16, 16}, {"32", 32, 0}, {"64", 64, 0}};
    for (const auto& size : kSizes) {
      size_t n = 0;
      while (size.digits[n] && p[n] == Unit(size.digits[n])) ++n;
      if (size.digits[n]) continue;
      conv->bits = size.bits;
      conv->char_bits = size.char_bits;
      return p + n;
    }
    return nullptr;
  }

  static const Unit* letter_size(const Unit* p, conv_spec* conv) {
    if (*p == 'h') {
      conv->bits = 16;
      conv->char_bits = 8;
      return p + 1;
    }
    // "L" sizes exactly like "l"; with no size, bits and char_bits stay as conv_spec sets them.
    if (*p != 'l' && *p != 'L') return p;
    // "ll" and "Ll" set 64 bits but leave char_bits, so c and s keep their defaults.
    if (p[1] == 'l') {
      conv->bits = 64;
      return p + 2;
    }
    conv->bits = 32;
    conv->char_bits = 16;
    return p + 1;
  }

  void convert(Unit c, const conv_spec& conv) {
    switch (c) {
      case 'd': case 'i': signed_number(conv); break;
      case 'u': number(conv, unsigned_arg(conv.bits), 0, 10, false); break;
      case 'o': number(conv, unsigned_arg(conv.bits), 0, 8, false); break;
      case 'x': number(conv, unsigned_arg(conv.bits), 0, 16, false); break;
      case 'X': number(conv, unsigned_arg(conv.bits), 0, 16, true); break;
      // Pointers always read a 64-bit argument, whatever size was given.
      case 'p': number(conv, unsigned_arg(64), 0, 16, false); break;
      case 'P': number(conv, unsigned_arg(64), 0, 16, true); break;
      case 'c': character(conv, kOwnBits); break;
      case 'w': character(conv, 16); break;
      case 'C': character(conv, kOtherBits); break;
      case 's': string(conv, kOwnBits); break;
      case 'S': string(conv, kOtherBits); break;
      case 'r': uuid(conv, false); break;
      case 'R': uuid(conv, true); break;
      case 'T': date(conv, va_arg(*args_, unsigned long long), true); break;
      case 't': date(conv, units_from_unix_seconds(seconds_arg(conv.bits)), false); break;
      case 'n': store_count(conv.bits); break;
      case '%': out_.put('%'); break;
      // Unknown conversion letters consume no argument.
      default: break;
    }
  }

  // Integers of 8 and 16 bits arrive promoted to int.
  int64_t signed_arg(int bits) {
    if (bits == 64) return va_arg(*args_, long long);
    const int v = va_arg(*args_, int);
    // Narrowing restores the sign, so with I8 an argument of 200 prints as -56.
    return bits == 8 ? int8_t(v) : bits == 16 ? int16_t(v) : v;
  }
  uint64_t unsigned_arg(int bits) {
    if (bits == 64) return va_arg(*args_, unsigned long long);
    const unsigned v = va_arg(*args_, unsigned);
    // Narrowing drops the promoted high bits, so with I8 an argument of 300 prints as 44.
    return bits == 8 ? uint8_t(v) : bits == 16 ? uint16_t(v) : v;
  }
  // Seconds are 64-bit unless the size asks for 32 bits or fewer.
  int64_t seconds_arg(int bits) { return signed_arg(bits != 0 && bits <= 32 ? 32 : 64); }

  void signed_number(const conv_spec& conv) {
    const int64_t v = signed_arg(conv.bits);
    const char sign = v < 0 ? '-' : conv.plus ? '+' : conv.space ? ' ' : 0;
    // Negating in unsigned arithmetic keeps INT64_MIN valid: its magnitude becomes
    // 9223372036854775808.
    const uint64_t magnitude = v < 0 ? 0 - uint64_t(v) : uint64_t(v);
    number(conv, magnitude, sign, 10, false);
  }

  // Writes the parts that layout_number measured, in the fixed order leading spaces, head, zero
  // fill, digits, trailing spaces.
  void number(const conv_spec& conv, uint64_t magnitude, char sign, unsigned base, bool upper) {
    const auto t = fmt_engine::layout_number(conv, magnitude, sign, base, upper);
    out_.fill(' ', t.lead_spaces);
    out_.put_ascii(t.head, t.head_len);
    out_.fill('0', t.zeros);
    out_.put_ascii(t.digits, t.digit_len);
    out_.fill(' ', t.trail_spaces);
  }

  void character(const conv_spec& conv, int default_bits) {
    const int bits = conv.char_bits ? conv.char_bits : default_bits;
    const unsigned v = va_arg(*args_, unsigned);
    // Only 8 or 16 bits can reach here; the promoted argument is cut to that width before
    // encoding.
    write_text(out_, conv, char_cursor{bits == 8 ? uint32_t(uint8_t(v)) : uint32_t(uint16_t(v))});
  }

  void string(const conv_spec& conv, int default_bits) {
    // An 8-bit width reads a char string and any other width a char16_t string, both with no
    // length limit.
    if ((conv.char_bits ? conv.char_bits : default_bits) == 8)
      write_text(out_, conv, string_cursor<char>{va_arg(*args_, const char*), SIZE_MAX});
    else
      write_text(out_, conv, string_cursor<char16_t>{va_arg(*args_, const char16_t*), SIZE_MAX});
  }

  void uuid(const conv_spec& conv, bool upper) {
    const auto* bytes = va_arg(*args_, const unsigned char*);
    // A null UUID pointer writes nothing at all, not even the width's padding.
    if (!bytes) return;
    char text[fmt_engine::kUuidChars];
    fmt_engine::uuid_text(bytes, upper, text);
    write_text(out_, conv, string_cursor<char>{text, sizeof text});
  }

  void date(const conv_spec& conv, uint64_t units, bool millis) {
    char text[fmt_engine::kDateMillisChars];
    // For %T the text includes milliseconds; date_text reports how many of the buffer's units it
    // filled.
    const size_t n = fmt_engine::date_text(units, millis, text);
    write_text(out_, conv, string_cursor<char>{text, n});
  }

  void store_count(int bits) {
    // n is the sink's count at this point, truncated to the target's type.
    const size_t n = out_.count();
    switch (bits) {
      case 8: store(va_arg(*args_, int8_t*), n); break;
      case 16: store(va_arg(*args_, int16_t*), n); break;
      case 32: store(va_arg(*args_, int32_t*), n); break;
      // Bits other than 8, 16 or 32, including no size, store through a 64-bit pointer.
      default: store(va_arg(*args_, int64_t*), n); break;
    }
  }
  template <class T>
  static void store(T* target, size_t n) {
    if (target) *target = T(n);
  }

  sink_c<Unit> out_;
  va_list* args_;
};

template <class Unit>
size_t run_engine(Unit* buf, size_t cap, const Unit* format, va_list args) {
  va_list ap;
  va_copy(ap, args);
  const size_t n = engine_c<Unit>(buf, cap, &ap).run(format);
  va_end(ap);
  return n;
}

// Holds a copy of the caller's argument list so that the two passes of a
// pool form each start from the first argument.
struct args_copy {
  va_list ap;
};

template <class Unit>
Unit* run_onto(malloc_i* mp, const Unit* format, va_list args) {
  args_copy copy;
  va_copy(copy.ap, args);
  // run_engine copies copy.ap again on each call, so every pass reads the arguments from the
  // start.
  Unit* text = mp_two_pass<Unit>(
      mp, [&](Unit* buf, size_t cap) { return run_engine(buf, cap, format, copy.ap); });
  va_end(copy.ap);
  return text;
}

}  // namespace

// The v forms pass the caller's list straight to run_engine, which copies it.
size_t vfmt_narrow(char* buf, size_t cap, const char* format, va_list args) {
  return run_engine(buf, cap, format, args);
}

size_t vfmt_wide(char16_t* buf, size_t cap, const char16_t* format, va_list args) {
  return run_engine(buf, cap, format, args);
}

size_t fmt_narrow(char* buf, size_t cap, const char* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = run_engine(buf, cap, format, args);
  va_end(args);
  return n;
}

size_t fmt_wide(char16_t* buf, size_t cap, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  const size_t n = run_engine(buf, cap, format, args);
  va_end(args);
  return n;
}

char* mp_vfmt_narrow(malloc_i* mp, const char* format, va_list args) {
  return run_onto(mp, format, args);
}

char16_t* mp_vfmt_wide(malloc_i* mp, const char16_t* format, va_list args) {
  return run_onto(mp, format, args);
}

// The variadic forms start their own list and end it only after run_onto has finished with its
// copies.
char* mp_fmt_narrow(malloc_i* mp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = run_onto(mp, format, args);
  va_end(args);
  return text;
}

char16_t* mp_fmt_wide(malloc_i* mp, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  char16_t* text = run_onto(mp, format, args);
  va_end(args);
  return text;
}
