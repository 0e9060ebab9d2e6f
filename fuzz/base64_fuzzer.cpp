// Base64 decoding of arbitrary text: the pool result and a cut buffer result
// must agree, and the buffer must not be overrun.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/pool.h"
#include "base/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  kv_mp_c mp;
  size_t len = 0;
  const void* all = mp_base64_decode(&mp, text.c_str(), &len);
  if (!all || len > size) std::abort();
  const size_t cap = size % 7;
  unsigned char cut[8] = {};
  const size_t got = base64_decode(text.c_str(), cut, cap);
  if (got != (len < cap ? len : cap) || std::memcmp(cut, all, got) != 0 || cut[cap] != 0) std::abort();
  return 0;
}
