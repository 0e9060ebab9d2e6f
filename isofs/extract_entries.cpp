// What each kind of entry becomes on disk. Whatever the target already
// holds is replaced, but never followed: a symbolic link or junction found
// where a file goes is removed first, and a directory is descended only
// when it is a real directory, so that nothing lands outside the target.
#include <cstring>

#include "base/errors.h"
#include "isofs/extract_walk.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/symlink.h"

namespace {

bool is_link(const file_info_t& info) { return info.symlink || info.mount_point; }

// Removes a link at path so that opening the path cannot follow it.
uint32_t remove_link(const char* path) {
  file_info_t info;
  if (file_info_path(path, false, &info) || !is_link(info)) return werr::ok;
  return delete_entry(path);
}

bool is_real_directory(const char* path) {
  file_info_t info;
  return file_info_path(path, false, &info) == werr::ok && info.directory && !is_link(info);
}

}  // namespace

// The handle goes to the close queue whatever happened, also when it was
// never opened.
uint32_t ExtractWalk::write_file(const FileInfo* info) {
  os_handle_t h = kInvalidHandle;
  uint32_t err = remove_link(path_);
  if (!err) err = file_open(path_, file_flag::extract, &h);
  // On a file system that ignores case, a name equal but for case to the
  // one before it opens the file just written, whose handle may still wait
  // in the close queue and keeps writers out.
  if (err == werr::sharing_violation) {
    queue_->drain();
    err = file_open(path_, file_flag::extract, &h);
  }
  if (!err) err = copy_data(info->fileSize, h);
  if (!err) {
    // The medium's times are kept when the file system takes them.
    if (info->createTime) file_set_creation_time(h, info->createTime);
    if (info->writeTime) file_set_write_time(h, info->writeTime);
  }
  queue_->queue_close(h, path_);
  return err;
}

// Moves the data in pieces of the copy buffer; what the medium does not
// deliver before the file's end is written as zeros. The first error ends
// the copy and the bytes written before it stay.
uint32_t ExtractWalk::copy_data(uint64_t size, os_handle_t h) {
  for (uint64_t pos = 0; pos < size;) {
    if (cancelled()) return werr::cancelled;
    const size_t n = size - pos < ExtractBuffers::kCopyBytes ? size_t(size - pos) : ExtractBuffers::kCopyBytes;
    size_t done = 0;
    if (uint32_t err = opened_->read(pin_, pos, data_, n, &done)) return err;
    if (done < n) std::memset(data_ + done, 0, n - done);
    if (uint32_t err = file_write(h, data_, n)) return err;
    pos += n;
  }
  return werr::ok;
}

// Makes the directory on the first pass, then walks into it on every pass.
// A directory too deep, or whose path leaves no room for a separator, is
// made but not walked into.
void ExtractWalk::enter_directory(size_t entry_len) {
  if (first_) {
    delete_entry(path_);  // fails harmlessly on a directory that holds entries
    if (create_directory_path(path_)) {
      ++failures_;
      return;
    }
  }
  if (!is_real_directory(path_)) {
    ++failures_;
    return;
  }
  stack_[level_] = {current_, path_len_};
  ++level_;
  current_ = nullptr;
  path_len_ = entry_len;
  if (level_ < kMaxLevels && path_len_ + 2 < ExtractBuffers::kPathBytes) {
    path_[path_len_++] = '\\';
    path_[path_len_] = 0;
    current_ = opened_->list();
    if (!current_) ++failures_;
  }
}

// Makes the link on the first pass; on every pass its kind is matched to
// its target's, which fails while the target does not exist.
void ExtractWalk::make_link(const FileInfo* info) {
  if (first_) {
    delete_entry(path_);
    if (!info->linkData || create_symbolic_link(path_, kInvalidHandle, info->linkData, nullptr)) ++failures_;
  }
  if (fix_symbolic_link(path_)) ++unresolved_;
}
