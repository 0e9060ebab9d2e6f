// Fuzzes the format string of both engines. Every argument slot holds a
// pointer to one zeroed scratch area, which is valid for any conversion: a
// number or character reads the pointer's bits, a string or UUID reads the
// zeros, "%n" stores into it. Each format is measured, formatted whole and
// formatted into a capacity taken from the input; the capped text must be
// the whole text's prefix, and nothing may be written past the capacity.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/format.h"

namespace {

// A conversion reads at most three arguments (width, precision, value).
constexpr size_t kArgs = 64;
constexpr size_t kMaxConversions = kArgs / 3;
constexpr size_t kMaxWholeText = 1 << 20;

alignas(16) unsigned char scratch[64];

#define A8 scratch, scratch, scratch, scratch, scratch, scratch, scratch, scratch
#define A64 A8, A8, A8, A8, A8, A8, A8, A8

size_t run(char* buf, size_t cap, const char* format) {
  std::memset(scratch, 0, sizeof scratch);
  return fmt_narrow(buf, cap, format, A64);
}

size_t run(char16_t* buf, size_t cap, const char16_t* format) {
  std::memset(scratch, 0, sizeof scratch);
  return fmt_wide(buf, cap, format, A64);
}

template <class Unit>
void check(const Unit* format, size_t cap) {
  const size_t len = run(static_cast<Unit*>(nullptr), 0, format);
  std::vector<Unit> whole;
  if (len < kMaxWholeText) {
    whole.resize(len + 1);
    if (run(whole.data(), whole.size(), format) != len || whole[len] != 0) std::abort();
  }
  // Exactly cap units on the heap, so any write past them is caught.
  std::vector<Unit> capped(cap);
  if (run(capped.data(), cap, format) != len) std::abort();
  if (cap == 0) return;
  const size_t kept = len < cap - 1 ? len : cap - 1;
  if (capped[kept] != 0) std::abort();
  if (!whole.empty() && std::memcmp(capped.data(), whole.data(), kept * sizeof(Unit)) != 0) std::abort();
}

template <class Unit>
void fuzz_format(const uint8_t* data, size_t size, size_t cap) {
  std::vector<Unit> format(size / sizeof(Unit) + 1);
  std::memcpy(format.data(), data, size / sizeof(Unit) * sizeof(Unit));
  size_t conversions = 0;
  for (Unit u : format) conversions += u == Unit('%');
  if (conversions > kMaxConversions) return;
  check(format.data(), cap);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  // First byte: capacity in its low seven bits, engine in its top bit.
  const size_t cap = data[0] & 0x7F;
  if (data[0] & 0x80)
    fuzz_format<char16_t>(data + 1, size - 1, cap);
  else
    fuzz_format<char>(data + 1, size - 1, cap);
  return 0;
}
