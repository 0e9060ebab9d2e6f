/*
 * Reads CPUID once, on the first call, into a function-local static that every later call returns;
 * a leaf the processor lacks leaves its flags false.
 */
#include "crypto/cpu.h"

#include <cpuid.h>

namespace {
cpu_features_t read_features() {
  cpu_features_t f{};
  unsigned a, b, c, d;
  if (__get_cpuid(1, &a, &b, &c, &d)) {
    f.aes = c & (1u << 25);
    f.ssse3 = c & (1u << 9);
    f.sse41 = c & (1u << 19);
  }
  if (__get_cpuid_count(7, 0, &a, &b, &c, &d)) f.sha = b & (1u << 29);
  return f;
}
}  // namespace

const cpu_features_t& cpu_features() {
  static const cpu_features_t features = read_features();
  return features;
}
