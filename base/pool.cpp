/*
 * Serves zeroed allocations for operation pools from malloc'd blocks, each ending in a trailer
 * that chains the blocks and counts their free bytes. kv_mp_c bumps a pointer within the current
 * block or opens a new one sized from the running total. kv_mp_buf_c spends an aligned caller
 * buffer first, then takes the same block path. Failures only raise a counter.
 */
#include "base/pool.h"

#include <cstdlib>
#include <cstring>

namespace {
constexpr uint64_t kOwnBlockThreshold = 0xFF00;  // larger requests get their own block
constexpr uint64_t kMaxSpare = 0x1FE00;

// Rounds up to a multiple of 16 (1 gives 16, 17 gives 32); false when adding 15 would wrap size_t.
bool round16(size_t n, uint64_t* r) {
  if (n > SIZE_MAX - 15) return false;
  *r = (uint64_t(n) + 15) & ~uint64_t(15);
  return true;
}
}  // namespace

void* kv_mp_c::alloc(size_t size) { return block_alloc(size); }

void* kv_mp_c::block_alloc(size_t size) {
  uint64_t r;
  if (!round16(size, &r)) {
    ++failures_;
    return nullptr;
  }
  unsigned char* p;
  if (current_ && current_->free >= r) {
    // Free bytes sit just below the trailer, so p = trailer - free carves upward toward it.
    p = reinterpret_cast<unsigned char*>(current_) - current_->free;
    current_->free -= r;
  } else {
    uint64_t spare = 0;
    if (r <= kOwnBlockThreshold && !(current_ && current_->free >= kOwnBlockThreshold)) {
      // Spare grows with the pool: total 0 and r 32 give 2*32+256 = 320 spare bytes, capped at
      // kMaxSpare. Requests above the threshold get no spare.
      spare = 2 * (uint64_t(total_) + r) + 256;
      if (spare > kMaxSpare) spare = kMaxSpare;
    }
    const uint64_t bytes = r + spare + sizeof(trailer_t);
    void* base = bytes < r ? nullptr : std::malloc(size_t(bytes));
    if (!base) {
      ++failures_;
      return nullptr;
    }
    p = static_cast<unsigned char*>(base);
    auto* t = reinterpret_cast<trailer_t*>(p + r + spare);
    t->base = base;
    t->free = spare;
    // A new block with less spare than the current one goes behind it, so the roomier block keeps
    // serving.
    if (current_ && current_->free > spare) {
      t->next = current_->next;
      current_->next = t;
    } else {
      t->next = current_;
      current_ = t;
    }
  }
  std::memset(p, 0, size);
  total_ += uint32_t(r);
  return p;
}

void kv_mp_c::release_all() {
  trailer_t* t = current_;
  while (t) {
    trailer_t* next = t->next;
    std::free(t->base);
    t = next;
  }
  current_ = nullptr;
  total_ = 0;
}

size_t kv_mp_c::block_count() const {
  size_t n = 0;
  for (trailer_t* t = current_; t; t = t->next) ++n;
  return n;
}

size_t kv_mp_c::current_free() const { return current_ ? size_t(current_->free) : 0; }

kv_mp_buf_c::kv_mp_buf_c(void* buffer, size_t size) {
  const auto addr = reinterpret_cast<uintptr_t>(buffer);
  const size_t skip = (16 - (addr & 15)) & 15;
  base_ = static_cast<unsigned char*>(buffer) + (skip < size ? skip : size);
  size_ = skip < size ? size - skip : 0;
}

void* kv_mp_buf_c::alloc(size_t size) {
  uint64_t r;
  if (round16(size, &r) && r <= size_ - used_) {
    unsigned char* p = base_ + used_;
    used_ += size_t(r);
    std::memset(p, 0, size);
    return p;
  }
  return block_alloc(size);
}

// Zero becomes one, so only an exhausted heap yields null.
void* heap_alloc_c::alloc(size_t size) { return std::calloc(1, size ? size : 1); }

malloc_i* heap_allocator() {
  static heap_alloc_c heap;
  return &heap;
}
