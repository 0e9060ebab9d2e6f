// Hex text to bytes and back for the test tables.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

// Reads two characters per byte and ignores an odd last character. Letters are folded to lower
// case with | 0x20; other characters are not checked.
inline std::vector<uint8_t> unhex(const std::string& text) {
  std::vector<uint8_t> out;
  auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
  for (size_t i = 0; i + 1 < text.size(); i += 2) out.push_back(uint8_t(nibble(text[i]) << 4 | nibble(text[i + 1])));
  return out;
}

// Two lowercase digits per byte, high nibble first.
inline std::string hex(const void* data, size_t len) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (size_t i = 0; i < len; ++i) {
    const uint8_t b = static_cast<const uint8_t*>(data)[i];
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}
inline std::string hex(const std::vector<uint8_t>& v) { return hex(v.data(), v.size()); }
