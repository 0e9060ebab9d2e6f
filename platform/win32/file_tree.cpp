// Windows backend: creating a directory, deleting an entry and deleting a
// tree. The tree walk opens every entry relative to its parent's handle and
// without following reparse points, so a link or junction is removed itself
// and nothing outside the tree is reached through it.
#include "platform/file_tree.h"

#include <cstdlib>

#include "base/errors.h"
#include "platform/full_path.h"
#include "platform/win32/nt_native.h"

namespace {

constexpr size_t kMaxLevels = 100;
constexpr ULONG kLevelBufferBytes = 0x2000;
constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

nt_open_t delete_open() {
  nt_open_t how;
  how.access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | SYNCHRONIZE;
  how.share = kShareAll;
  how.options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                FILE_SYNCHRONOUS_IO_NONALERT;
  return how;
}

nt_open_t directory_open() {
  nt_open_t how = delete_open();
  how.access |= FILE_LIST_DIRECTORY;
  how.options |= FILE_DIRECTORY_FILE;
  return how;
}

bool is_gone(uint32_t err) {
  return err == werr::file_not_found || err == werr::path_not_found || err == werr::not_found;
}

uint32_t delete_opened(uint32_t err, HANDLE h) {
  if (err) return err;
  err = nt_delete_handle(h);
  NtClose(h);
  return err;
}

// A directory being listed: its handle (also used to delete it) and whether
// the current pass over it deleted anything.
struct level_t {
  nt_listing_t listing;
  bool deleted_any;
};

class tree_walk_c {
 public:
  ~tree_walk_c() {
    while (depth_) pop();
    for (auto& level : levels_) std::free(level.listing.buffer);
  }
  uint32_t run(const native_name_t& root);

 private:
  uint32_t push(HANDLE h);
  uint32_t enter(HANDLE h);
  void pop() { NtClose(levels_[--depth_].listing.handle); }
  uint32_t visit(const FILE_ID_FULL_DIR_INFORMATION* entry);
  uint32_t finish_top();

  level_t levels_[kMaxLevels] = {};
  size_t depth_ = 0;
};

uint32_t tree_walk_c::push(HANDLE h) {
  level_t& level = levels_[depth_];
  if (!level.listing.buffer) {
    level.listing.buffer = static_cast<unsigned char*>(std::malloc(kLevelBufferBytes));
    level.listing.size = kLevelBufferBytes;
  }
  if (!level.listing.buffer) {
    NtClose(h);
    return werr::out_of_memory;
  }
  level.listing.handle = h;
  level.listing.next = nullptr;
  level.listing.restart = true;
  level.deleted_any = false;
  ++depth_;
  return werr::ok;
}

// An opened directory is listed unless it turned out to be a link or a
// junction, which is deleted instead.
uint32_t tree_walk_c::enter(HANDLE h) {
  FILE_ATTRIBUTE_TAG_INFORMATION tag{};
  if (!nt_query_info(h, &tag, sizeof tag, FileAttributeTagInformation) &&
      (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    const uint32_t err = delete_opened(werr::ok, h);
    if (!err && depth_) levels_[depth_ - 1].deleted_any = true;
    return err;
  }
  return push(h);
}

// A plain directory is entered while there is room for its level; anything
// else (files, links, mount points, directories too deep) is deleted as an
// entry.
uint32_t tree_walk_c::visit(const FILE_ID_FULL_DIR_INFORMATION* entry) {
  level_t& parent = levels_[depth_ - 1];
  const auto* name = reinterpret_cast<const char16_t*>(entry->FileName);
  const size_t units = entry->FileNameLength / 2;
  const ULONG attrs = entry->FileAttributes;
  const bool plain_dir =
      (attrs & FILE_ATTRIBUTE_DIRECTORY) && !(attrs & FILE_ATTRIBUTE_REPARSE_POINT);
  HANDLE h;
  uint32_t err = werr::directory;
  if (plain_dir && depth_ < kMaxLevels) {
    err = nt_open_name(name, units, directory_open(), &h, nullptr, parent.listing.handle);
    if (!err) return enter(h);
  }
  if (err == werr::directory) {  // not a directory (any more): a single entry
    err = nt_open_name(name, units, delete_open(), &h, nullptr, parent.listing.handle);
    err = delete_opened(err, h);
    if (!err) parent.deleted_any = true;
  }
  return is_gone(err) ? werr::ok : err;
}

// The top directory's listing has ended: delete it, or, when that fails
// after a pass that deleted something, list and empty it once more.
uint32_t tree_walk_c::finish_top() {
  level_t& top = levels_[depth_ - 1];
  const uint32_t err = nt_delete_handle(top.listing.handle);
  if (err && top.deleted_any) {
    top.deleted_any = false;
    top.listing.next = nullptr;
    top.listing.restart = true;
    return werr::ok;
  }
  pop();
  if (err && !is_gone(err)) return err;
  if (depth_) levels_[depth_ - 1].deleted_any = true;
  return werr::ok;
}

uint32_t tree_walk_c::run(const native_name_t& root) {
  HANDLE h;
  uint32_t err = nt_open_name(root.nt(), root.nt_units, directory_open(), &h, nullptr);
  if (err == werr::directory) {  // not a directory: the root is a single entry
    err = nt_open_name(root.nt(), root.nt_units, delete_open(), &h, nullptr);
    err = delete_opened(err, h);
    return is_gone(err) ? werr::ok : err;
  }
  if (err) return is_gone(err) ? werr::ok : err;
  if ((err = enter(h)) || !depth_) return err;
  while (depth_) {
    const FILE_ID_FULL_DIR_INFORMATION* entry;
    err = nt_listing_next(&levels_[depth_ - 1].listing, &entry);
    if (err == werr::no_more_files)
      err = finish_top();
    else if (!err && !nt_is_dot_entry(entry))
      err = visit(entry);
    if (err) return err;
  }
  return werr::ok;
}

}  // namespace

uint32_t create_directory(const char* path) {
  nt_open_t how;
  how.access = FILE_LIST_DIRECTORY | SYNCHRONIZE;
  how.share = kShareAll;
  how.attributes = FILE_ATTRIBUTE_NORMAL;
  how.disposition = FILE_CREATE;
  how.options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT;
  HANDLE h;
  const uint32_t err = nt_open_path(path, how, &h, nullptr);
  if (!err) NtClose(h);
  return err;
}

uint32_t delete_entry(const char* path) {
  HANDLE h;
  const uint32_t err = nt_open_path(path, delete_open(), &h, nullptr);
  return delete_opened(err, h);
}

uint32_t delete_tree(const char* path) {
  if (path && !*path) return werr::invalid_name;  // never the current directory by accident
  kv_mp_c mp;
  native_name_t root;
  if (const uint32_t err = process_native_name(&mp, path, &root)) return err;
  tree_walk_c walk;
  return walk.run(root);
}
