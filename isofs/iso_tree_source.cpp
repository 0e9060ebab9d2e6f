/*
 * Builds the writer's tree from a folder on disk and hands the files' bytes back while the image
 * is written. add_tree keeps each file's full path in pool_ and gives it to add_file as user. read
 * gets that pointer back and opens a file only when it differs from the last one, so files read
 * one after another cost one open each. The reader must stay alive until the write ends, because
 * the paths live in its pool.
 */
#include "isofs/iso_tree_source.h"

#include "base/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace IsoFs {

IsoTreeReader::~IsoTreeReader() { file_close(handle_); }

uint32_t IsoTreeReader::add_tree(IsoImageWriter* writer, IsoNode* dir, const char* path) {
  dir_list_t* list = nullptr;
  if (uint32_t status = dir_open(path, nullptr, &list)) return status;
  uint32_t status = werr::ok;
  dir_entry_t entry;
  // The first error ends the loop, including one returned from a subdirectory's recursion. The
  // end-of-list status from dir_next also ends it and is turned into success after dir_close.
  while (!status && (status = dir_next(list, &entry)) == werr::ok) {
    if (entry.info.symlink || entry.info.mount_point) continue;
    char* child = path_join(&pool_, path, entry.name);
    if (!child) {
      status = werr::out_of_memory;
    } else if (entry.info.directory) {
      IsoNode* node = writer->add_directory(dir, entry.name, entry.info.write_time);
      status = node ? add_tree(writer, node, child) : werr::out_of_memory;
    } else if (!writer->add_file(dir, entry.name, entry.info.size, entry.info.write_time, child)) {
      status = werr::out_of_memory;
    }
  }
  dir_close(list);
  return status == werr::no_more_files ? werr::ok : status;
}

uint32_t IsoTreeReader::read(void* context, void* user, uint64_t offset, void* buffer, size_t size) {
  IsoTreeReader* self = static_cast<IsoTreeReader*>(context);
  const char* path = static_cast<const char*>(user);
  // The comparison is by pointer. Each added file has its own pooled path, so equal pointers mean
  // the same file.
  if (path != self->open_path_) {
    file_close(self->handle_);
    self->handle_ = kInvalidHandle;
    self->open_path_ = nullptr;
    if (uint32_t status = file_open(path, file_flag::read_data, &self->handle_)) return status;
    self->open_path_ = path;
  }
  size_t done = 0;
  if (uint32_t status = file_read_at(self->handle_, offset, buffer, size, &done)) return status;
  // A short read is an error because the writer already laid the file out with the size it was
  // given at add time.
  return done == size ? werr::ok : werr::handle_eof;
}

}  // namespace IsoFs
