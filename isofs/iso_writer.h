// Writes an ISO 9660 volume with a Joliet supplementary volume from a tree
// the caller describes, straight into a byte sink: no image file is made.
//
// The primary volume uses names that level-1 readers accept (8.3 upper-case
// names, made unique within their directory); the Joliet volume keeps the
// real names, up to 103 UTF-16 units each, with full Unicode. Files of 4 GiB
// and more are recorded as several extents. The same tree, times and
// contents always give the same bytes.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"

namespace IsoFs {

// Where the image goes, in order, once.
class IsoSink {
 public:
  virtual uint32_t write(const void* data, size_t size) = 0;

 protected:
  ~IsoSink() = default;
};

// Supplies a file's bytes: fills buffer with size bytes from offset or
// returns an error number. user is what add_file was given.
using iso_read_fn = uint32_t (*)(void* context, void* user, uint64_t offset, void* buffer, size_t size);

struct IsoNode;

// The two directory trees of the image: the primary volume's and Joliet's.
constexpr int kPrimaryTree = 0;
constexpr int kJolietTree = 1;

class IsoImageWriter {
 public:
  IsoImageWriter();
  IsoImageWriter(const IsoImageWriter&) = delete;
  IsoImageWriter& operator=(const IsoImageWriter&) = delete;

  // The root directory, to which entries are added.
  IsoNode* root() { return root_; }
  // Adds a directory or a file under dir. name is UTF-8, one path
  // component. Times are 100-nanosecond ticks since 1601 (0: unknown).
  // Null when memory runs out; layout() then fails with 14.
  IsoNode* add_directory(IsoNode* dir, const char* name, int64_t write_time);
  IsoNode* add_file(IsoNode* dir, const char* name, uint64_t size, int64_t write_time, void* user);
  // The volume label: the primary volume keeps its A-Z, 0-9 and "_"
  // characters (others become "_"), Joliet its first 16 UTF-16 units. The
  // volume's creation time defaults to the newest time in the tree.
  void set_label(const char* label) { label_ = label; }
  void set_volume_time(int64_t time) { volume_time_ = time; }

  // Lays the image out; *size (may be null) receives its size in bytes.
  // Errors: 0, 14, 123 (a name that is empty, "." or "..", holds "/", "\"
  // or a NUL, is over 103 UTF-16 units, or repeats another of its
  // directory), 87 (more than 65535 directories, or over 2^32 sectors).
  uint32_t layout(uint64_t* size);
  // Writes the laid-out image. Every file must deliver exactly its size.
  // Errors: 0, 87 (not laid out), the sink's and the reader's.
  uint32_t write(IsoSink* sink, iso_read_fn read, void* context);

 private:
  uint32_t write_descriptors(IsoSink* sink);
  uint32_t write_path_tables(IsoSink* sink, int tree);
  uint32_t write_directories(IsoSink* sink, int tree);
  uint32_t write_files(IsoSink* sink, iso_read_fn read, void* context);

  kv_mp_c pool_;
  IsoNode* add(IsoNode* dir, const char* name, bool directory, uint64_t size, int64_t write_time, void* user);

  IsoNode* root_ = nullptr;
  int64_t newest_time_ = 0;
  const char* label_ = "";
  int64_t volume_time_ = 0;
  int64_t volume_time_used_ = 0;
  bool laid_out_ = false;
  // Directories of each tree in path-table order, and where things go.
  IsoNode** dirs_[2] = {};
  uint32_t dir_count_ = 0;
  uint32_t path_table_size_[2] = {};
  uint32_t path_table_sector_[2] = {};  // the L table; the M table follows
  uint32_t total_sectors_ = 0;
};

}  // namespace IsoFs
