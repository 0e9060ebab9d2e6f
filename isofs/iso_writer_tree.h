// The image writer's tree: one node per entry, with what the layout decides
// for it in each of the two directory trees.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "isofs/iso_writer.h"

namespace IsoFs {

constexpr uint32_t kIsoSector = 2048;
// The largest extent of a file, a whole number of sectors below 4 GiB.
constexpr uint64_t kMaxExtentBytes = 0xFFFFF800;
// Identifiers: "NAME1234.EXT;1" in the primary tree; 103 units and ";1" in Joliet.
constexpr size_t kPrimaryIdMax = 14;
constexpr size_t kJolietNameUnits = 103;

struct IsoNode {
  IsoNode* parent;
  IsoNode* first_child;
  IsoNode* last_child;
  IsoNode* next_sibling;
  uint32_t child_count;
  const char* name;
  bool directory;
  uint64_t size;
  int64_t write_time;
  void* user;

  // The identifier recorded in each tree, and the children sorted by it.
  uint8_t* id[2];
  uint8_t id_len[2];
  IsoNode** sorted[2];
  // Directories: path-table number, extent and size in each tree.
  uint16_t number[2];
  uint32_t dir_extent[2];
  uint32_t dir_size[2];
  // Files: the first sector of the data.
  uint32_t data_extent;
};

// The number of directory records a file takes (one per extent).
inline uint64_t extent_parts(uint64_t size) { return size == 0 ? 1 : (size + kMaxExtentBytes - 1) / kMaxExtentBytes; }
inline size_t record_size(size_t id_len) { return 33 + id_len + (id_len % 2 == 0 ? 1 : 0); }

// Gives every child of dir its identifiers in both trees and sorts them.
// Errors: 0, 14, 123.
uint32_t name_children(kv_mp_c* pool, IsoNode* dir);

// The primary volume's form of a label: A-Z, 0-9 and "_", at most 32.
size_t primary_label(const char* label, char* out);

}  // namespace IsoFs
