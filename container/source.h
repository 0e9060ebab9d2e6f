// Where a reader's bytes come from: a read-only random-access source (a part
// file or a memory block), and the file access that opens part files and
// finds their siblings.
#pragma once
#include <cstddef>
#include <cstdint>

class CisoSource {
 public:
  virtual void release() = 0;
  virtual uint32_t size(uint64_t* out) = 0;
  // Reads up to len bytes at offset; *done gets the count, which is short
  // only at the end of the source.
  virtual uint32_t read_at(uint64_t offset, void* buf, size_t len, size_t* done) = 0;

 protected:
  ~CisoSource() = default;
};

// Reads exactly len bytes at offset: 38 when the source ends first.
uint32_t ciso_read_exact(CisoSource* src, uint64_t offset, void* buf, size_t len);

// A source over a caller's memory block, which must outlive it. 14.
uint32_t ciso_memory_source_create(const void* data, size_t len, CisoSource** out);

class CisoFiles {
 public:
  // Opens a file for reading; others may keep reading and writing it.
  virtual uint32_t open(const char* path, CisoSource** out) = 0;
  // Calls visit(ctx, path) for every entry of path's folder that is not a
  // folder and whose name is path's name, a dot and any suffix, in directory
  // order, until visit returns a non-zero error (which is then returned).
  virtual uint32_t siblings(const char* path, uint32_t (*visit)(void* ctx, const char* sibling), void* ctx) = 0;

 protected:
  ~CisoFiles() = default;
};
