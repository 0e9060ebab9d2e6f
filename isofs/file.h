// One entry of a loaded medium: a file, a directory or a symbolic link. Files
// live in the medium's pool from their creation to the medium's end; handing
// one out through open() only counts it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/jindex.h"
#include "isofs/zrles.h"

namespace IsoFs {

class Media;
class Volume;
class File;

// A run of sectors holding part of a file's data. In a file of a volume a
// start sector of 0 is a hole that reads as zeros.
struct Extent {
  Extent* next;
  uint32_t start;
  uint32_t count;
};

// The link of a file in its parent's child index.
struct ChildLink {
  ji_link_t link;
  File* file;
};

class File final : public ZrlesFile {
 public:
  void release() override;
  ZrlesList* list() override;
  const FileInfo* info() override { return &fi; }
  uint32_t read(pin_i* pin, uint64_t offset, void* buffer, size_t length, size_t* done) override;

  bool is_directory() const { return fi.fileType == file_type::directory; }
  // Appends an extent at the tail; false when memory runs out.
  bool append_extent(uint32_t start, uint32_t count);
  // The first child whose name equals name case-insensitively, or null.
  File* find_child(const char* child_name);
  // Adds a child after the children already there with an equal name.
  void insert_child(File* child);

  ChildLink node{};
  Media* media = nullptr;
  Volume* volume = nullptr;  // null for the medium's own entries
  ji_link_t* children = nullptr;
  Extent first{};
  Extent* last = nullptr;  // tail of the extent chain
  uint16_t data_offset = 0;
  bool owns_volume = false;
  uint32_t list_status = 0;  // 0 until listed
  uint64_t seq = 0;          // creation order, keeps equal names in order
  FileInfo fi{};
  const char* name = nullptr;
};

// An enumeration of a directory's children in index order.
class FileList final : public ZrlesList {
 public:
  explicit FileList(File* dir);
  void release() override;
  void next(pin_i* pin, zrles_list_callback_t callback, void* context) override;

 private:
  File* dir_;
  ji_pos_t pos_{};
  ji_link_t* cursor_;  // the child offered first by the next call, or null
};

}  // namespace IsoFs
