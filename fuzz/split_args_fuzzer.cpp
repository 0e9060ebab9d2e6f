// Command-line splitting of arbitrary bytes: the first byte picks whether a
// program name goes in front, the rest is the text, bounded by its size.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/pool.h"
#include "base/str.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size == 0) return 0;
  const char* first = data[0] & 1 ? "prog.exe" : nullptr;
  const auto* text = reinterpret_cast<const char*>(data + 1);
  kv_mp_c mp;
  int argc = -1;
  char** argv = mp_split_args(&mp, text, size - 1, first, &argc);
  if (!argv || argc < 0 || argv[argc]) std::abort();
  // The strings follow the array back to back and take no more bytes than the
  // text and the name with one terminator per argument.
  const char* next = reinterpret_cast<const char*>(argv + argc + 1);
  for (int i = 0; i < argc; ++i) {
    if (argv[i] != next) std::abort();
    next += std::strlen(argv[i]) + 1;
  }
  const size_t chars = size_t(next - reinterpret_cast<const char*>(argv + argc + 1));
  if (chars > size - 1 + (first ? 9 : 0) + size_t(argc)) std::abort();
  return 0;
}
