// Lengths, copies into caller buffers, wiping and heap duplicates.
#include <cstring>

#include "base/str.h"
#include "base/str_units.h"

using str_units::nlen;

namespace {

template <class Unit>
size_t copy_units(Unit* buf, size_t cap, const Unit* src, size_t max) {
  // The bounded source length is returned even when nothing is copied: cap 4 and "hello" store
  // "hel" and return 5.
  const size_t len = nlen(src, max);
  if (!buf || cap == 0) return len;
  const size_t n = len < cap ? len : cap - 1;
  if (n) std::memmove(buf, src, n * sizeof(Unit));
  buf[n] = 0;
  return len;
}

template <class Unit>
Unit* heap_dup(const Unit* s, size_t max) {
  if (!s) return nullptr;
  const size_t len = nlen(s, max);
  // The allocator zeroes the block, so out[len] is already the terminator and only len units are
  // copied.
  auto* out = static_cast<Unit*>(heap_allocator()->alloc((len + 1) * sizeof(Unit)));
  if (out) std::memcpy(out, s, len * sizeof(Unit));
  return out;
}

// Length of the text in buf, cutting a text that has no terminator within cap.
size_t held_length(char* buf, size_t cap) {
  const size_t len = nlen(buf, cap);
  if (len < cap) return len;
  // Writing a terminator at cap - 1 gives later appends and moves a bounded text.
  buf[cap - 1] = 0;
  return cap - 1;
}

}  // namespace

size_t str_len(const char* s) { return nlen(s, SIZE_MAX); }
size_t str_nlen(const char* s, size_t max) { return nlen(s, max); }
size_t wstr_len(const char16_t* s) { return nlen(s, SIZE_MAX); }
size_t wstr_nlen(const char16_t* s, size_t max) { return nlen(s, max); }
bool str_is_empty(const char* s) { return !s || !s[0]; }
bool wstr_is_empty(const char16_t* s) { return !s || !s[0]; }

size_t str_copy(char* buf, size_t cap, const char* src, size_t max) { return copy_units(buf, cap, src, max); }
size_t wstr_copy(char16_t* buf, size_t cap, const char16_t* src, size_t max) {
  return copy_units(buf, cap, src, max);
}

size_t str_append(char* buf, size_t cap, const char* src) {
  if (!buf || cap == 0) return str_len(src);
  const size_t held = held_length(buf, cap);
  // With cap 8, "abc" plus "defgh" leaves five units, so "defg" fits. It returns 3 + 5 = 8, which
  // reaches cap and signals the cut.
  return held + str_copy(buf + held, cap - held, src);
}

size_t str_prepend(char* buf, size_t cap, const char* src) {
  const size_t src_len = str_len(src);
  if (!buf || cap == 0) return src_len;
  const size_t held = held_length(buf, cap);
  const size_t front = src_len < cap ? src_len : cap - 1;
  // The source is cut to cap - 1 and the old text to the room left: cap 6, "abcd" and "xyz" give
  // "xyzab" and return 7.
  const size_t kept = held < cap - 1 - front ? held : cap - 1 - front;
  std::memmove(buf + front, buf, kept);
  if (front) std::memcpy(buf, src, front);
  buf[front + kept] = 0;
  return src_len + held;
}

void str_move(void* dest, const void* src, size_t count) {
  if (count == 0) return;
  if (src)
    std::memmove(dest, src, count);
  else
    std::memset(dest, 0, count);
}

void str_wipe(char* s) {
  // Stores go through a volatile pointer so the compiler cannot drop them as dead writes; the
  // length is measured before any zero is written.
  volatile char* p = s;
  for (size_t i = 0, n = str_len(s); i < n; ++i) p[i] = 0;
}

char* str_heap_dup(const char* s, size_t max) { return heap_dup(s, max); }
char16_t* wstr_heap_dup(const char16_t* s, size_t max) { return heap_dup(s, max); }
