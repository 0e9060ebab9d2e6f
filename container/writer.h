// The container writer: media bytes stream in, are cut into blocks of the
// chosen size, compressed in parallel (LZMA or raw deflate; blocks that do
// not shrink are stored as they are, all-zero blocks not at all), hashed,
// optionally encrypted under a password, and written part by part, followed
// by the block hash table, the block size index, the patch records, the
// media header and, when needed, a key record and a locator.
//
// For the same input and settings (and no password) the output is the same
// byte for byte, whatever the number of threads.
#pragma once
#include <cstddef>
#include <cstdint>

#include "container/byte_buffer.h"
#include "container/format.h"

// Where the parts go. Part indexes begin at 0 and rise by one.
class CisoOutput {
 public:
  // Part `index` begins; the writes that follow belong to it.
  virtual uint32_t begin_part(uint32_t index) = 0;
  // Appends bytes to the current part.
  virtual uint32_t write(const void* data, size_t len) = 0;
  // The last part is complete.
  virtual uint32_t finish() = 0;

 protected:
  ~CisoOutput() = default;
};

struct CisoWriterSettings {
  uint32_t block_size = 1u << 20;  // a multiple of 32 from 2048 to 4 MiB
  uint8_t compression = ciso::compress_lzma;
  uint8_t hash = ciso::hash_sha256;
  const char* password = nullptr;  // non-null and non-empty: encrypt
  uint64_t part_size = 0;          // bytes per part including its header; 0: one part
  unsigned threads = 0;            // compressing threads; 0: one per processor
  uint8_t set_id[16] = {};         // shared by every header of the container
  uint8_t set_id2[16] = {};        // shared by the part headers
};

class CisoWriter {
 public:
  // Errors: 87 for settings out of range (block size, method, a part size
  // below 1024), 14, the random source's errors when encrypting.
  static uint32_t create(const CisoWriterSettings& settings, CisoOutput* out, CisoWriter** writer);
  void release();
  // The next media bytes.
  uint32_t write(const void* data, size_t len);
  // A patch record: readers return these bytes at media_offset instead of
  // the stored ones. 87 for an empty patch or an extension area past 4 GiB.
  uint32_t add_patch(uint64_t media_offset, const void* data, size_t len);
  // Writes the last block, the tables, the media header and the trailer,
  // then finishes the output. 87 when no media byte was written.
  uint32_t finish();

 private:
  struct state_t;
  explicit CisoWriter(state_t* s) : s_(s) {}
  ~CisoWriter();
  state_t* s_;
};

// A growable byte buffer per part, in memory.
class CisoMemoryOutput final : public CisoOutput {
 public:
  CisoMemoryOutput() = default;
  ~CisoMemoryOutput();
  CisoMemoryOutput(const CisoMemoryOutput&) = delete;
  CisoMemoryOutput& operator=(const CisoMemoryOutput&) = delete;

  uint32_t begin_part(uint32_t index) override;
  uint32_t write(const void* data, size_t len) override;
  uint32_t finish() override { return 0; }

  uint32_t part_count() const { return count_; }
  uint8_t* part_data(uint32_t i) const { return parts_[i].data; }
  size_t part_size(uint32_t i) const { return parts_[i].size; }

 private:
  ciso_bytes_t* parts_ = nullptr;
  uint32_t count_ = 0;
};
