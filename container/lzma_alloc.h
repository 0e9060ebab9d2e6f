// The allocator handed to the LZMA SDK coder: the C heap.
#pragma once
#include <cstdlib>

#include "lzma_sdk/Types.h"

inline ISzAlloc* lzma_heap() {
  static ISzAlloc heap = {[](void*, size_t size) { return malloc(size); }, [](void*, void* p) { free(p); }};
  return &heap;
}

// Maps an LZMA SDK result to an error number: memory 14, parameter 87,
// output overflow and write errors 31, everything else (corrupt data,
// unsupported properties, input ending early) 11.
inline uint32_t lzma_error(SRes res) {
  switch (res) {
    case SZ_OK: return 0;
    case SZ_ERROR_MEM: return 14;
    case SZ_ERROR_PARAM: return 87;
    case SZ_ERROR_OUTPUT_EOF:
    case SZ_ERROR_WRITE: return 31;
    default: return 11;
  }
}
