// UTF-8 and UTF-16 conversions of arbitrary bytes, read both as UTF-8 and as
// UTF-16 units: measured, pool and cut buffer results must agree, and the
// comparisons must be consistent.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/pool.h"
#include "base/str.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

void narrow_side(const std::string& text) {
  kv_mp_c mp;
  const size_t need = utf8_to_utf16(nullptr, 0, text.c_str());
  const char16_t* wide = mp_narrow_to_wide(&mp, text.c_str());
  check(wide && wstr_len(wide) == need);
  char16_t cut[6];
  std::memset(cut, 0xAB, sizeof cut);
  utf8_to_utf16(cut, 5, text.c_str());
  check(cut[5] == 0xABAB && std::memcmp(cut, wide, wstr_len(cut) * 2) == 0);
  // Bounded reading stops within the bound even inside a character.
  const size_t half = text.size() / 2;
  const char16_t* part = mp_narrow_to_wide(&mp, text.c_str(), half);
  check(part && wstr_len(part) <= half);
  check(str_cmp(text.c_str(), text.c_str()) == 0 && str_icmp_unicode(text.c_str(), text.c_str()) == 0);
  const char* tail = text.c_str() + half;
  check(str_icmp_unicode(text.c_str(), tail) == -str_icmp_unicode(tail, text.c_str()));
  check(str_cmp(text.c_str(), tail) == -str_cmp(tail, text.c_str()));
}

void wide_side(const std::u16string& text) {
  kv_mp_c mp;
  const size_t need = utf16_to_utf8(nullptr, 0, text.c_str());
  const char* narrow = mp_wide_to_narrow(&mp, text.c_str());
  check(narrow && str_len(narrow) == need);
  char cut[12];
  std::memset(cut, '#', sizeof cut);
  utf16_to_utf8(cut, 11, text.c_str());
  check(cut[11] == '#' && std::strncmp(cut, narrow, std::strlen(cut)) == 0);
  // Well-formed UTF-16 survives the round trip.
  const char16_t* back = mp_narrow_to_wide(&mp, narrow);
  check(back != nullptr);
  if (std::u16string(back) != text) check(std::memchr(narrow, 0xFF, need) != nullptr);
  check(wstr_icmp_unicode(text.c_str(), back) == -wstr_icmp_unicode(back, text.c_str()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  narrow_side(std::string(reinterpret_cast<const char*>(data), size).c_str());
  std::u16string units(size / 2, u'\0');
  std::memcpy(units.data(), data, units.size() * 2);
  wide_side(units.c_str());
  return 0;
}
