// The reader's state, shared by its identification, open and read code.
#pragma once
#include <cstdint>

#include "container/carrier.h"
#include "container/crypt.h"
#include "container/decompressor.h"
#include "container/format.h"
#include "container/hasher.h"
#include "container/reader.h"

namespace ciso_reader {

// Part indexes beyond this are ignored: a hostile header must not make the
// part table huge.
constexpr uint32_t kMaxParts = 65536;
constexpr size_t kCacheNodes = 6;
constexpr size_t kPlainChunk = 256 * 1024;  // unbuffered reads of a plain container

struct part_t {
  bool present = false;
  char* path = nullptr;          // null for the memory block
  CisoSource* src = nullptr;     // null while closed
  uint64_t data_start = 0;       // file offset of the part's data
  uint64_t region_end = 0;       // end of the part's region in its file
  uint64_t stream_offset = 0;
};

struct node_t {
  uint32_t status = 0;
  uint64_t start = 0, end = 0;  // media range held; 0, 0 while empty
  bool stored_only = false;
  uint8_t* data = nullptr;      // block size bytes
};

class Reader final : public CisoReader {
 public:
  Reader(CisoFiles* files, char* path) : files_(files), path_(path) {}
  ~Reader();

  void release() override { delete this; }
  uint32_t open(CisoPasswordSource* passwords) override;
  uint64_t media_size() const override { return geo_.media_size; }
  uint32_t read(uint64_t offset, void* buf, size_t len) override;
  void close_files() override;

  // Identification (reader_parts.cpp).
  uint32_t identify_file();
  uint32_t identify_memory(const void* data, size_t len);
  uint32_t check_first_header();

 private:
  // Parts (reader_parts.cpp).
  uint32_t register_part(const char* path, CisoSource* src, uint64_t region_start, uint64_t region_end,
                         const ciso::part_header_t& h, bool replace, bool* registered);
  uint32_t find_media_header(uint32_t index);
  bool complete() const;
  uint32_t assemble();
  uint32_t try_after_region();
  uint32_t try_siblings();
  uint32_t add_sibling(const char* path);
  uint32_t add_region(const char* path, CisoSource* src, uint64_t start, uint64_t end, bool replace,
                      int64_t want_index, int64_t* index);
  uint32_t check_stream();
  uint32_t read_trailer();
  uint32_t part_source(part_t* p, CisoSource** out);
  uint64_t data_end(uint32_t index) const;

  // Open (reader_open.cpp).
  uint32_t unlock(CisoPasswordSource* passwords);
  uint32_t read_table(uint64_t at, uint64_t size, uint8_t** out);
  uint32_t read_tables();
  uint32_t build_offsets(const uint8_t* index);
  uint32_t check_plain_blocks(uint64_t tables_start) const;
  uint32_t allocate_cache();

  // Reads (reader_read.cpp).
  uint32_t stream_read(uint64_t offset, void* buf, size_t len);
  uint32_t read_plain(uint64_t offset, uint8_t* buf, size_t len);
  uint32_t read_blocks(uint64_t offset, uint8_t* buf, size_t len);
  node_t* take_node(uint64_t g, bool* found);
  uint32_t load_block(node_t* node, uint64_t k, bool buffered);
  void apply_patches(uint64_t offset, uint8_t* buf, size_t len) const;

  CisoFiles* files_;
  char* path_;  // the container file; null for a memory block
  ciso_carrier_t carrier_;
  CisoSource* first_src_ = nullptr;  // from identification until open registers it
  ciso::part_header_t first_header_;
  part_t* parts_ = nullptr;
  uint32_t part_count_ = 0;
  int64_t highest_ = -1;
  uint8_t set_id_[16] = {}, set_id2_[16] = {};

  uint8_t header_[ciso::kMediaHeaderSize] = {};
  bool header_found_ = false;
  uint32_t header_part_ = 0;
  uint64_t header_start_ = 0;  // file offset in the header's part
  uint64_t trailer_end_ = 0;
  uint8_t key_record_[ciso::kKeyRecordSize] = {};
  bool has_key_ = false;

  ciso::geometry_t geo_;
  ciso::tables_t tables_;
  uint64_t stream_size_ = 0;
  bool plain_ = false;
  bool opened_ = false;
  CisoHasher* hasher_ = nullptr;
  CisoCrypt* crypt_ = nullptr;
  CisoDecompressor* decomp_ = nullptr;
  uint64_t* offsets_ = nullptr;  // N + 1 block starts, with compression
  uint8_t* hash_table_ = nullptr;
  uint8_t* ext_ = nullptr;
  ciso::patch_list_t patches_;
  uint8_t* stored_ = nullptr;
  size_t stored_cap_ = 0;
  node_t nodes_[kCacheNodes];
  node_t* order_[kCacheNodes] = {};  // most recently used first
};

}  // namespace ciso_reader
