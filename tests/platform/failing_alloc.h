// An allocator whose every request fails, as an exhausted pool's would.
#pragma once
#include "base/pool.h"

class failing_alloc_c : public malloc_i {
 public:
  void* alloc(size_t) override { return nullptr; }
};
