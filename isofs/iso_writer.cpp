// The image writer's layout and output. The image is, in order: 16 empty
// sectors, the primary and Joliet volume descriptors and the terminator,
// each tree's path tables (little-endian, then big-endian), each tree's
// directories in path-table order, then the file data in Joliet order. Both
// trees point at the same file data.
#include "isofs/iso_writer.h"

#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "base/errors.h"
#include "base/str.h"
#include "isofs/iso_time.h"
#include "isofs/iso_writer_tree.h"

namespace IsoFs {

namespace {

// Sectors 16, 17 and 18 hold the primary descriptor, the Joliet descriptor and the terminator, so
// the path tables start at 19.
constexpr uint32_t kFirstPathTable = 19;
constexpr size_t kRootRecord = 34;
// A whole number of sectors (128), so only a file's last piece ever needs padding.
constexpr size_t kCopyChunk = 256 * 1024;

uint32_t sectors_of(uint64_t bytes) { return uint32_t((bytes + kIsoSector - 1) / kIsoSector); }

void le16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
void be16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v >> 8), p[1] = uint8_t(v); }
void le32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
void be32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[3 - i] = uint8_t(v >> (8 * i));
}
// Each field holds the little-endian copy followed by the big-endian one: both16(p, 1) gives 01 00
// 00 01.
void both16(uint8_t* p, uint32_t v) { le16(p, v), be16(p + 2, v); }
void both32(uint8_t* p, uint32_t v) { le32(p, v), be32(p + 4, v); }

size_t put_record(uint8_t* at, const uint8_t* id, size_t id_len, uint32_t extent, uint32_t length,
                  int64_t time, uint8_t flags) {
  // Zeroing first leaves every byte not set below at 0, including the padding after an even-length
  // identifier.
  const size_t size = record_size(id_len);
  std::memset(at, 0, size);
  at[0] = uint8_t(size);
  both32(at + 2, extent);
  both32(at + 10, length);
  date7_from_ticks(time, at + 18);
  at[25] = flags;
  both16(at + 28, 1);
  at[32] = uint8_t(id_len);
  std::memcpy(at + 33, id, id_len);
  return size;
}

// Calls fn(extent, length, flags) for each directory record of a file.
template <typename Fn>
void for_each_part(const IsoNode* file, Fn fn) {
  const uint64_t parts = extent_parts(file->size);
  for (uint64_t p = 0; p < parts; ++p) {
    const uint64_t done = p * kMaxExtentBytes;
    const uint64_t length = file->size - done < kMaxExtentBytes ? file->size - done : kMaxExtentBytes;
    // The parts are contiguous, each starting kMaxExtentBytes / kIsoSector sectors after the
    // previous one. Every part but the last carries 0x80, the flag that says more records of the
    // same file follow.
    fn(uint32_t(file->data_extent + p * (kMaxExtentBytes / kIsoSector)), uint32_t(length),
       uint8_t(p + 1 < parts ? 0x80 : 0));
  }
}

// Where the next record of the given size goes: records never cross a sector.
uint64_t record_position(uint64_t pos, size_t size) {
  // Example: at pos 2040, a 34-byte record would cross 2048, so it moves to 2048. At pos 2000 it
  // stays where it is.
  return pos % kIsoSector + size > kIsoSector ? (pos / kIsoSector + 1) * kIsoSector : pos;
}

uint64_t directory_bytes(const IsoNode* dir, int tree) {
  uint64_t pos = 2 * kRootRecord;
  for (uint32_t i = 0; i < dir->child_count; ++i) {
    const IsoNode* child = dir->sorted[tree][i];
    const size_t size = record_size(child->id_len[tree]);
    // Parts must be counted exactly as write_directories places them, since its buffer is sized
    // from this result.
    const uint64_t parts = child->directory ? 1 : extent_parts(child->size);
    for (uint64_t p = 0; p < parts; ++p) pos = record_position(pos, size) + size;
  }
  // The size is rounded up to whole sectors. It becomes the length in the directory's own records
  // and the size of the buffer write_directories fills.
  return uint64_t{sectors_of(pos)} * kIsoSector;
}

uint32_t path_table_bytes(IsoNode* const* dirs, uint32_t count, int tree) {
  uint32_t size = 0;
  for (uint32_t i = 0; i < count; ++i) {
    const size_t len = i == 0 ? 1 : dirs[i]->id_len[tree];
    // An entry is 8 bytes plus the identifier, padded to an even length, and the root's identifier
    // is one byte. Example: a 5-byte identifier takes 14 bytes.
    size += uint32_t(8 + len + len % 2);
  }
  return size;
}

}  // namespace

// With a null dir, add makes the root its own parent, which the root's '..' record and its
// path-table entry rely on.
IsoImageWriter::IsoImageWriter() { root_ = add(nullptr, "", true, 0, 0, nullptr); }

IsoNode* IsoImageWriter::add(IsoNode* dir, const char* name, bool directory, uint64_t size, int64_t write_time,
                             void* user) {
  // Both allocations come from pool_. A failure returns null here, and pool_'s failure count makes
  // the next layout return out_of_memory.
  IsoNode* node = static_cast<IsoNode*>(pool_.alloc(sizeof(IsoNode)));
  const char* stored = mp_dup(&pool_, name);
  if (!node || !stored) return nullptr;
  node->name = stored;
  node->directory = directory;
  node->size = size;
  node->write_time = write_time;
  node->user = user;
  node->parent = dir ? dir : node;
  if (dir) {
    (dir->last_child ? dir->last_child->next_sibling : dir->first_child) = node;
    dir->last_child = node;
    ++dir->child_count;
  }
  if (directory) ++dir_count_;
  if (write_time > newest_time_) newest_time_ = write_time;
  // Any addition invalidates an earlier layout, so write refuses to run until layout is called
  // again.
  laid_out_ = false;
  return node;
}

IsoNode* IsoImageWriter::add_directory(IsoNode* dir, const char* name, int64_t write_time) {
  return dir && dir->directory ? add(dir, name, true, 0, write_time, nullptr) : nullptr;
}

IsoNode* IsoImageWriter::add_file(IsoNode* dir, const char* name, uint64_t size, int64_t write_time, void* user) {
  return dir && dir->directory ? add(dir, name, false, size, write_time, user) : nullptr;
}

uint32_t IsoImageWriter::layout(uint64_t* size) {
  laid_out_ = false;
  if (!root_ || pool_.failure_count()) return werr::out_of_memory;
  // Path-table entries name the parent by a 16-bit number, so more than 65535 directories cannot
  // be numbered.
  if (dir_count_ > 0xFFFF) return werr::invalid_parameter;
  // A volume time of 0 means none was set, and the newest time in the tree is used instead.
  volume_time_used_ = volume_time_ ? volume_time_ : newest_time_;
  if (!root_->write_time) root_->write_time = volume_time_used_;
  // Joliet runs first because name_children, called only in that pass, sets both ids and both
  // sorted arrays that the primary pass reads.
  for (int tree : {kJolietTree, kPrimaryTree}) {
    dirs_[tree] = static_cast<IsoNode**>(pool_.alloc(sizeof(IsoNode*) * dir_count_));
    if (!dirs_[tree]) return werr::out_of_memory;
    // Breadth first with sorted children: the path-table order. The Joliet
    // pass names every directory's children.
    uint32_t count = 1;
    dirs_[tree][0] = root_;
    // count grows inside the loop as each directory appends its subdirectories. This gives
    // breadth-first order with siblings in sorted order, and each parent is numbered before its
    // children.
    for (uint32_t i = 0; i < count; ++i) {
      IsoNode* dir = dirs_[tree][i];
      if (tree == kJolietTree)
        if (uint32_t status = name_children(&pool_, dir)) return status;
      dir->number[tree] = uint16_t(i + 1);
      // directory_bytes reads the children's ids, so for Joliet it must run after name_children.
      dir->dir_size[tree] = uint32_t(directory_bytes(dir, tree));
      for (uint32_t c = 0; c < dir->child_count; ++c)
        if (dir->sorted[tree][c]->directory) dirs_[tree][count++] = dir->sorted[tree][c];
    }
    path_table_size_[tree] = path_table_bytes(dirs_[tree], dir_count_, tree);
  }
  // Each table is written twice, little-endian then big-endian. Example: a 30-byte primary table
  // takes sectors 19 and 20, and Joliet's table starts at 21.
  uint64_t next = kFirstPathTable;
  for (int tree : {kPrimaryTree, kJolietTree}) {
    path_table_sector_[tree] = uint32_t(next);
    next += 2 * uint64_t{sectors_of(path_table_size_[tree])};
  }
  // All primary directories come first, then all Joliet ones, in the same order write_directories
  // emits them.
  for (int tree : {kPrimaryTree, kJolietTree})
    for (uint32_t i = 0; i < dir_count_; ++i) {
      dirs_[tree][i]->dir_extent[tree] = uint32_t(next);
      next += sectors_of(dirs_[tree][i]->dir_size[tree]);
    }
  // File data follows the same Joliet walk that write_files makes, so extents and bytes line up.
  // The primary records point at these same extents.
  for (uint32_t i = 0; i < dir_count_; ++i) {
    const IsoNode* dir = dirs_[kJolietTree][i];
    for (uint32_t c = 0; c < dir->child_count; ++c) {
      IsoNode* file = dir->sorted[kJolietTree][c];
      if (file->directory) continue;
      file->data_extent = uint32_t(next);
      // An empty file takes no sector, so its extent is also the start of the next file.
      next += (file->size + kIsoSector - 1) / kIsoSector;
      if (next > 0xFFFFFFFFu) return werr::invalid_parameter;
    }
  }
  total_sectors_ = uint32_t(next);
  if (size) *size = next * kIsoSector;
  laid_out_ = true;
  return werr::ok;
}

uint32_t IsoImageWriter::write(IsoSink* sink, iso_read_fn read, void* context) {
  // Everything written depends on the extents and sizes from layout, so a tree that was never laid
  // out, or changed since, is refused.
  if (!laid_out_) return werr::invalid_parameter;
  const uint8_t zeros[kIsoSector] = {};
  for (int i = 0; i < 16; ++i)
    if (uint32_t status = sink->write(zeros, kIsoSector)) return status;
  if (uint32_t status = write_descriptors(sink)) return status;
  for (int tree : {kPrimaryTree, kJolietTree})
    if (uint32_t status = write_path_tables(sink, tree)) return status;
  for (int tree : {kPrimaryTree, kJolietTree})
    if (uint32_t status = write_directories(sink, tree)) return status;
  return write_files(sink, read, context);
}

uint32_t IsoImageWriter::write_descriptors(IsoSink* sink) {
  // kPrimaryTree is 0 and kJolietTree is 1, so d[tree] puts the primary descriptor, then Joliet's,
  // then the terminator, in sector order.
  uint8_t d[3][kIsoSector] = {};
  const int64_t volume_time = volume_time_used_;
  char label[33];
  const size_t label_len = primary_label(label_, label);
  char16_t wide_label[17] = {};
  const size_t wide_len = utf8_to_utf16(wide_label, 17, label_);
  for (int tree : {kPrimaryTree, kJolietTree}) {
    uint8_t* v = d[tree];
    v[0] = uint8_t(tree == kPrimaryTree ? 1 : 2);
    std::memcpy(v + 1, "CD001", 5);
    v[6] = 1;
    // Text fields are spaces: bytes in the primary volume, UTF-16 units in Joliet.
    for (size_t i = 8; i < 813; ++i) v[i] = tree == kPrimaryTree || i % 2 ? ' ' : 0;
    std::memset(v + 72, 0, 8);
    std::memset(v + 88, 0, 156 - 88);
    if (tree == kPrimaryTree) {
      std::memcpy(v + 40, label, label_len);
    } else {
      for (size_t i = 0; i < wide_len && i < 16; ++i) be16(v + 40 + 2 * i, wide_label[i]);
      // This escape marks the descriptor as UCS-2, and it is one that encoding_from_escapes
      // recognizes.
      std::memcpy(v + 88, "%/E", 3);
    }
    both32(v + 80, total_sectors_);
    both16(v + 120, 1);
    both16(v + 124, 1);
    both16(v + 128, kIsoSector);
    both32(v + 132, path_table_size_[tree]);
    // The M table begins right after the L table's sectors, which is where layout reserved them.
    le32(v + 140, path_table_sector_[tree]);
    be32(v + 148, path_table_sector_[tree] + sectors_of(path_table_size_[tree]));
    const uint8_t self = 0;
    put_record(v + 156, &self, 1, root_->dir_extent[tree], root_->dir_size[tree], volume_time, 0x02);
    date17_from_ticks(volume_time, v + 813);
    date17_from_ticks(volume_time, v + 830);
    date17_from_ticks(0, v + 847);
    date17_from_ticks(0, v + 864);
    v[881] = 1;
  }
  d[2][0] = 255;
  std::memcpy(d[2] + 1, "CD001", 5);
  d[2][6] = 1;
  return sink->write(d, sizeof d);
}

uint32_t IsoImageWriter::write_path_tables(IsoSink* sink, int tree) {
  const size_t bytes = size_t(sectors_of(path_table_size_[tree])) * kIsoSector;
  // calloc zeroes the padding after the entries, so both copies end in zeros up to their sector
  // boundary.
  uint8_t* table = static_cast<uint8_t*>(std::calloc(2, bytes));
  if (!table) return werr::out_of_memory;
  for (int big_endian = 0; big_endian < 2; ++big_endian) {
    uint8_t* at = table + big_endian * bytes;
    for (uint32_t i = 0; i < dir_count_; ++i) {
      const IsoNode* dir = dirs_[tree][i];
      const uint8_t self = 0;
      const uint8_t* id = i == 0 ? &self : dir->id[tree];
      const size_t len = i == 0 ? 1 : dir->id_len[tree];
      at[0] = uint8_t(len);
      (big_endian ? be32 : le32)(at + 2, dir->dir_extent[tree]);
      (big_endian ? be16 : le16)(at + 6, dir->parent->number[tree]);
      std::memcpy(at + 8, id, len);
      at += 8 + len + len % 2;
    }
  }
  const uint32_t status = sink->write(table, 2 * bytes);
  std::free(table);
  return status;
}

uint32_t IsoImageWriter::write_directories(IsoSink* sink, int tree) {
  for (uint32_t i = 0; i < dir_count_; ++i) {
    const IsoNode* dir = dirs_[tree][i];
    // calloc leaves zeros in the gaps that record_position leaves at sector ends.
    uint8_t* data = static_cast<uint8_t*>(std::calloc(1, dir->dir_size[tree]));
    if (!data) return werr::out_of_memory;
    const uint8_t self = 0, parent = 1;
    // The '.' record (identifier 0) comes first, then '..' (identifier 1). Each points at its
    // directory's extent and size.
    uint64_t pos = put_record(data, &self, 1, dir->dir_extent[tree], dir->dir_size[tree], dir->write_time, 0x02);
    pos += put_record(data + pos, &parent, 1, dir->parent->dir_extent[tree], dir->parent->dir_size[tree],
                      dir->parent->write_time, 0x02);
    for (uint32_t c = 0; c < dir->child_count; ++c) {
      const IsoNode* child = dir->sorted[tree][c];
      const size_t size = record_size(child->id_len[tree]);
      auto put = [&](uint32_t extent, uint32_t length, uint8_t flags) {
        // This uses the same placement as directory_bytes, so pos never passes dir_size.
        pos = record_position(pos, size);
        pos += put_record(data + pos, child->id[tree], child->id_len[tree], extent, length, child->write_time,
                          flags);
      };
      if (child->directory)
        put(child->dir_extent[tree], child->dir_size[tree], 0x02);
      else
        for_each_part(child, put);
    }
    const uint32_t status = sink->write(data, dir->dir_size[tree]);
    std::free(data);
    if (status) return status;
  }
  return werr::ok;
}

uint32_t IsoImageWriter::write_files(IsoSink* sink, iso_read_fn read, void* context) {
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kCopyChunk));
  if (!buffer) return werr::out_of_memory;
  uint32_t status = werr::ok;
  for (uint32_t i = 0; i < dir_count_ && !status; ++i) {
    const IsoNode* dir = dirs_[kJolietTree][i];
    for (uint32_t c = 0; c < dir->child_count && !status; ++c) {
      const IsoNode* file = dir->sorted[kJolietTree][c];
      if (file->directory) continue;
      for (uint64_t done = 0; done < file->size && !status;) {
        const size_t n = file->size - done < kCopyChunk ? size_t(file->size - done) : kCopyChunk;
        status = read(context, file->user, done, buffer, n);
        done += n;
        // The last piece is padded to a whole sector with zeros.
        const size_t padded = done == file->size ? size_t(sectors_of(n)) * kIsoSector : n;
        std::memset(buffer + n, 0, padded - n);
        if (!status) status = sink->write(buffer, padded);
      }
    }
  }
  std::free(buffer);
  return status;
}

}  // namespace IsoFs
