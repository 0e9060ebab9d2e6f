// Part files through the platform's file utilities.
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/pool.h"
#include "container/platform_files.h"
#include "container/reader.h"
#include "platform/file.h"
#include "platform/full_path.h"
#include "platform/path.h"

namespace {

// Owns the handle and closes it when the source is released.
class FileSource final : public CisoSource {
 public:
  explicit FileSource(os_handle_t h) : h_(h) {}
  ~FileSource() { file_close(h_); }
  void release() override { delete this; }
  uint32_t size(uint64_t* out) override { return file_size(h_, out); }
  uint32_t read_at(uint64_t offset, void* buf, size_t len, size_t* done) override {
    return file_read_at(h_, offset, buf, len, done);
  }

 private:
  os_handle_t h_;
};

class PlatformFiles final : public CisoFiles {
 public:
  uint32_t open(const char* path, CisoSource** out) override {
    *out = nullptr;
    os_handle_t h = kInvalidHandle;
    if (const uint32_t err = file_open(path, file_flag::read_data, &h)) return err;
    *out = new (std::nothrow) FileSource(h);
    if (*out) return werr::ok;
    // No source took the handle over, so it is closed here.
    file_close(h);
    return werr::out_of_memory;
  }

  // Lists the files beside path whose names are its file name, a dot and anything after. For
  // example "d/a.iso" gives the pattern "a.iso.*" in "d". Each full path is passed to visit; the
  // first nonzero result stops the walk and is returned.
  uint32_t siblings(const char* path, uint32_t (*visit)(void*, const char*), void* ctx) override {
    parsed_path_t parsed;
    if (const uint32_t err = path_parse(path, &parsed)) return err;
    kv_mp_c mp;
    // Room for the '.' used when path has no folder, and for ".*" with its terminator.
    char* dir = static_cast<char*>(mp.alloc(parsed.dir_len + 2));
    char* pattern = static_cast<char*>(mp.alloc(parsed.length - parsed.dir_len + 3));
    if (!dir || !pattern) return werr::out_of_memory;
    memcpy(dir, path, parsed.dir_len);
    // A path without a folder part lists the current folder.
    if (parsed.dir_len == 0) dir[0] = '.';
    memcpy(pattern, path + parsed.dir_len, parsed.length - parsed.dir_len);
    memcpy(pattern + parsed.length - parsed.dir_len, ".*", 3);
    dir_list_t* list = nullptr;
    // A folder with no matching files counts as success.
    if (const uint32_t err = dir_open(dir, pattern, &list)) return err == werr::no_more_files ? werr::ok : err;
    uint32_t err;
    dir_entry_t entry;
    while (!(err = dir_next(list, &entry))) {
      // Subfolders are skipped, even when their names match.
      if (entry.info.directory) continue;
      // Each entry's joined path lives in its own pool, freed after the visit.
      kv_mp_c item;
      char* full = path_join(&item, dir, entry.name);
      if (!full) {
        err = werr::out_of_memory;
        break;
      }
      if ((err = visit(ctx, full))) break;
    }
    dir_close(list);
    // dir_next ends the listing with no_more_files, which is success.
    return err == werr::no_more_files ? werr::ok : err;
  }
};

}  // namespace

CisoFiles* ciso_platform_files() {
  // A single instance without state serves every caller.
  static PlatformFiles files;
  return &files;
}

uint32_t ciso_identify_file(const char* path, CisoReader** out) {
  *out = nullptr;
  kv_mp_c mp;
  char* full = nullptr;
  // A failed or empty conversion reports invalid_name.
  if (path_full(&mp, nullptr, path, &full) || !full) return werr::invalid_name;
  return ciso_identify_file_with(ciso_platform_files(), full, out);
}
