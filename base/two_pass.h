// Producing a string onto an allocator in at most two passes: the text is
// made in a 100-unit stack buffer first; the exact size is then allocated and,
// only when the result did not fit, produced again directly into it.
#pragma once
#include <cstddef>
#include <cstring>

#include "base/pool.h"

constexpr size_t kStackUnits = 100;

// produce(buffer, capacity) writes at most capacity - 1 units plus a
// terminator and returns the full length the text needs.
template <class Unit, class Produce>
Unit* mp_two_pass(malloc_i* mp, Produce produce) {
  Unit stack[kStackUnits];
  const size_t len = produce(stack, kStackUnits);
  if (len >= SIZE_MAX / sizeof(Unit) - 1) return nullptr;
  auto* out = static_cast<Unit*>(mp->alloc((len + 1) * sizeof(Unit)));
  if (!out) return nullptr;
  if (len < kStackUnits)
    std::memcpy(out, stack, (len + 1) * sizeof(Unit));
  else
    produce(out, len + 1);
  return out;
}
