#include "tools/satchel/media_source.h"

#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/file.h"
#include "platform/path.h"

namespace {

constexpr size_t kChunk = 1 << 20;
// Directory nesting that the walk follows; deeper trees are refused rather
// than recursed into without end (a link loop, say).
constexpr int kMaxDepth = 64;

struct tree_builder_t {
  IsoFs::IsoImageWriter* writer;
  kv_mp_c mp;  // the file paths handed to the writer
};

uint32_t add_tree(tree_builder_t* b, IsoFs::IsoNode* node, const char* dir, int depth) {
  if (depth > kMaxDepth) return werr::invalid_name;
  dir_list_t* list;
  uint32_t e = dir_open(dir, nullptr, &list);
  if (e) return e;
  dir_entry_t entry;
  while (!(e = dir_next(list, &entry))) {
    const char* path = path_join(&b->mp, dir, entry.name);
    if (!path) {
      e = werr::out_of_memory;
      break;
    }
    if (entry.info.directory) {
      IsoFs::IsoNode* sub = b->writer->add_directory(node, entry.name, entry.info.write_time);
      if (!sub || (e = add_tree(b, sub, path, depth + 1))) break;
    } else if (!b->writer->add_file(node, entry.name, entry.info.size, entry.info.write_time,
                                    const_cast<char*>(path))) {
      e = werr::out_of_memory;
      break;
    }
  }
  dir_close(list);
  return e == werr::no_more_files ? werr::ok : e;
}

// The file being copied into the image stays open until the next one.
struct open_file_t {
  const char* path = nullptr;
  os_handle_t handle = kInvalidHandle;
  ~open_file_t() { file_close(handle); }
};

uint32_t read_source_file(void* context, void* user, uint64_t offset, void* buffer, size_t size) {
  auto* f = static_cast<open_file_t*>(context);
  const auto* path = static_cast<const char*>(user);
  if (f->path != path) {
    file_close(f->handle);
    f->handle = kInvalidHandle;
    f->path = path;
    if (uint32_t e = file_open(path, file_flag::read_data, &f->handle)) return e;
  }
  size_t done = 0;
  const uint32_t e = file_read_at(f->handle, offset, buffer, size, &done);
  return e ? e : done == size ? werr::ok : werr::handle_eof;  // the file shrank while packing
}

uint32_t stream_image_file(const char* path, IsoFs::IsoSink* sink, uint64_t* media_size) {
  os_handle_t h;
  uint32_t e = file_open(path, file_flag::read_data, &h);
  if (e) return e;
  std::vector<uint8_t> buffer(kChunk);
  uint64_t offset = 0;
  for (;;) {
    size_t done = 0;
    if ((e = file_read_at(h, offset, buffer.data(), buffer.size(), &done)) || done == 0) break;
    if ((e = sink->write(buffer.data(), done))) break;
    offset += done;
  }
  file_close(h);
  *media_size = offset;
  return e;
}

}  // namespace

uint32_t stream_media(const char* source, IsoFs::IsoSink* sink, uint64_t* media_size) {
  bool is_directory = false;
  if (uint32_t e = file_exists(source, &is_directory)) return e;
  if (!is_directory) return stream_image_file(source, sink, media_size);
  IsoFs::IsoImageWriter writer;
  tree_builder_t builder{&writer, {}};
  if (uint32_t e = add_tree(&builder, writer.root(), source, 0)) return e;
  if (uint32_t e = writer.layout(media_size)) return e;
  open_file_t current;
  return writer.write(sink, read_source_file, &current);
}
