// Processor features that pick the instruction-based implementations. Read
// once with CPUID; false on processors without CPUID leaf 7.
#pragma once

struct cpu_features_t {
  bool aes;    // leaf 1 ECX bit 25
  bool ssse3;  // leaf 1 ECX bit 9
  bool sse41;  // leaf 1 ECX bit 19
  bool sha;    // leaf 7 EBX bit 29
};

const cpu_features_t& cpu_features();
