// Fuzzes the value parser over an unterminated text: the bounded form must
// stay inside the given bytes and agree with the terminated form of the same
// text up to its first zero byte.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/format.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Exactly size bytes on the heap and no terminator behind them.
  std::vector<char> bounded(data, data + size);
  uint32_t kind_bounded, kind_terminated;
  const int64_t v = parse_value(bounded.data(), size, &kind_bounded);
  const std::string terminated(bounded.data(), strnlen(bounded.data(), size));
  if (parse_value(terminated.c_str(), SIZE_MAX, &kind_terminated) != v || kind_bounded != kind_terminated)
    std::abort();
  return 0;
}
