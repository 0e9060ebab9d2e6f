// The system's own formatted output, narrow (UTF-8) and wide (UTF-16), and
// the value parser for option texts. Nothing in the system formats text
// through the C library's printf family.
//
// Format language: printf-style flags "-+ #0", width and precision (digits or
// "*"), sizes h l L ll Ll I8 I16 I32 I64, conversions d i u o x X p P c w C s
// S r R T t n and "%%". Unknown conversions write nothing.
#pragma once
#include <cstdarg>
#include <cstddef>
#include <cstdint>

#include "base/pool.h"

// Formats into buf (capacity in units). Returns the units the whole output
// needs, without the terminator. Writes at most cap - 1 units and always
// terminates when cap > 0; a null buffer or cap 0 only measures.
size_t fmt_narrow(char* buf, size_t cap, const char* format, ...);
size_t vfmt_narrow(char* buf, size_t cap, const char* format, va_list args);
size_t fmt_wide(char16_t* buf, size_t cap, const char16_t* format, ...);
size_t vfmt_wide(char16_t* buf, size_t cap, const char16_t* format, va_list args);

// Formats onto an allocator: the exact size is allocated; null when the
// allocation fails (a pool counts the failure).
char* mp_fmt_narrow(malloc_i* mp, const char* format, ...);
char* mp_vfmt_narrow(malloc_i* mp, const char* format, va_list args);
char16_t* mp_fmt_wide(malloc_i* mp, const char16_t* format, ...);
char16_t* mp_vfmt_wide(malloc_i* mp, const char16_t* format, va_list args);

// Kind flags reported by parse_value.
namespace value_kind {
constexpr uint32_t hex = 1, negative = 2, yes_no = 4, true_false = 8, on_off = 16, y_n = 32,
                   t_f = 64, enable_disable = 128, enabled_disabled = 256, e_d = 512;
}

// Parses an option text (up to its terminator or max_len bytes) as a word
// (true/false, yes/no, on/off, enable(d)/disable(d) and their letters) or a
// decimal or "0x" hexadecimal number. kind may be null.
int64_t parse_value(const char* text, size_t max_len, uint32_t* kind);
