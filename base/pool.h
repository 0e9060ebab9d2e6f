// Memory pools: every string and small record of one operation comes from the
// operation's pool and is freed with it at once. Failed allocations are
// counted, not reported: the owner checks failure_count() once at the end and
// reports out_of_memory (14).
#pragma once
#include <cstddef>
#include <cstdint>

// Allocation interface: alloc(n) returns n zeroed bytes or null.
class malloc_i {
 public:
  virtual void* alloc(size_t size) = 0;

 protected:
  ~malloc_i() = default;
};

// The block pool. Small requests are carved from the current block by a
// pointer bump; blocks grow with the running total; large requests get a
// block of their own.
class kv_mp_c : public malloc_i {
 public:
  kv_mp_c() = default;
  ~kv_mp_c() { release_all(); }
  kv_mp_c(const kv_mp_c&) = delete;
  kv_mp_c& operator=(const kv_mp_c&) = delete;

  void* alloc(size_t size) override;
  // Frees every block; the failure count survives.
  void release_all();
  uint32_t failure_count() const { return failures_; }
  uint32_t total() const { return total_; }
  // Records one failure seen on a temporary pool of an operation so that the
  // caller's single check at the end sees it.
  void note_failure() { ++failures_; }
  // Test view of the block chain: number of blocks and the current block's
  // free bytes.
  size_t block_count() const;
  size_t current_free() const;

 protected:
  void* block_alloc(size_t size);

 private:
  struct trailer_t {
    trailer_t* next;
    void* base;
    uint64_t free;
  };
  static_assert(sizeof(trailer_t) == 24);

  trailer_t* current_ = nullptr;
  uint32_t failures_ = 0;
  uint32_t total_ = 0;
};

// A pool that serves requests from a caller's buffer (usually on the stack)
// while they fit, then from blocks like kv_mp_c.
class kv_mp_buf_c : public kv_mp_c {
 public:
  kv_mp_buf_c(void* buffer, size_t size);
  void* alloc(size_t size) override;
  size_t buffer_used() const { return used_; }

 private:
  unsigned char* base_;
  size_t size_;
  size_t used_ = 0;
};

// Zeroed heap allocations; the caller frees each block with free().
class heap_alloc_c : public malloc_i {
 public:
  void* alloc(size_t size) override;
};

// The process-wide heap allocator.
malloc_i* heap_allocator();
