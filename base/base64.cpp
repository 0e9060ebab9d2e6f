// Base64 decoding (standard alphabet). Decoding is forgiving about layout:
// anything outside the alphabet is skipped, so wrapped lines and spaces are
// fine, and "=" or the end of the text closes a group of fewer than four
// characters, keeping the whole bytes it holds.
#include "base/str.h"

namespace {

int sextet(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+') return 62;
  if (c == '/') return 63;
  return -1;
}

// Decodes text, storing at most capacity bytes; returns the full decoded length.
size_t decode(const char* text, unsigned char* out, size_t capacity) {
  size_t produced = 0;
  uint32_t bits = 0;
  int held = 0;  // sextets in the current group
  auto flush = [&] {
    for (int i = 0; i < held * 6 / 8; ++i, ++produced)
      if (produced < capacity) out[produced] = static_cast<unsigned char>(bits >> (16 - 8 * i));
    bits = 0;
    held = 0;
  };
  for (const char* p = text ? text : ""; *p; ++p) {
    if (*p == '=') {
      bits <<= 6 * (4 - held);
      flush();
      continue;
    }
    const int value = sextet(*p);
    if (value < 0) continue;
    bits = (bits << 6) | uint32_t(value);
    if (++held == 4) flush();
  }
  bits <<= 6 * (4 - held);
  flush();
  return produced;
}

}  // namespace

size_t base64_decode(const char* text, void* out, size_t capacity) {
  if (!out) return 0;
  const size_t full = decode(text, static_cast<unsigned char*>(out), capacity);
  return full < capacity ? full : capacity;
}

void* mp_base64_decode(malloc_i* mp, const char* text, size_t* out_len) {
  if (out_len) *out_len = 0;
  const size_t len = decode(text, nullptr, 0);
  auto* out = static_cast<unsigned char*>(mp->alloc(len + 3));
  if (!out) return nullptr;
  decode(text, out, len);
  if (out_len) *out_len = len;
  return out;
}
