// One pass of the extraction over the medium's tree (used by extract.cpp).
// The first pass makes every entry; later passes make nothing and only
// retry the fix-up of the symbolic links, whose targets may have appeared
// after them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pin.h"
#include "isofs/close_queue.h"
#include "isofs/zrles.h"

// Buffers shared by the passes of one extraction.
struct ExtractBuffers {
  static constexpr size_t kPathBytes = 1200;
  static constexpr size_t kCopyBytes = 262144;
  char path[kPathBytes];
  uint8_t data[kCopyBytes];
};

class ExtractWalk {
 public:
  static constexpr uint32_t kMaxLevels = 20;

  ExtractWalk(pin_i* pin, CloseQueue* queue, ZrlesVolume* medium, ExtractBuffers* buffers)
      : pin_(pin), queue_(queue), medium_(medium), path_(buffers->path), data_(buffers->data) {}
  ExtractWalk(const ExtractWalk&) = delete;
  ~ExtractWalk();

  // previous is 0 on the first pass, else the unresolved-link count that
  // the pass before handed on. *next receives the count to hand on, 0 when
  // no further pass is needed. Returns 31 when anything failed, else 0.
  uint32_t run(const char* target, uint32_t previous, uint32_t* next);

 private:
  struct level_t {
    ZrlesList* list;
    size_t path_len;
  };

  bool start(const char* target);
  void walk();
  void pop();
  void visit(const char* name);
  bool cancelled() const { return pin_ && pin_->is_fired(); }

  // extract_entries.cpp: what each kind of entry becomes on disk.
  uint32_t write_file(const FileInfo* info);
  uint32_t copy_data(uint64_t size, os_handle_t h);
  void enter_directory(size_t entry_len);
  void make_link(const FileInfo* info);

  pin_i* pin_;
  CloseQueue* queue_;
  ZrlesVolume* medium_;
  char* path_;
  uint8_t* data_;
  bool first_ = true;
  uint32_t failures_ = 0;
  uint32_t unresolved_ = 0;

  ZrlesList* current_ = nullptr;  // the enumeration being walked, or none
  size_t path_len_ = 0;           // where the current level's names go
  uint32_t level_ = 0;
  level_t stack_[kMaxLevels] = {};
  const char* parts_[kMaxLevels] = {};
  ZrlesFile* opened_ = nullptr;  // the entry visited last
};
