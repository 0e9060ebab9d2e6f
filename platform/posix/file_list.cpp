// POSIX backend: directory listings. Each entry is described as it is, a
// link by itself; an entry that vanishes between the listing and its
// description is passed over.
#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/errors.h"
#include "base/str.h"
#include "platform/posix/file_posix.h"

// pattern is a heap copy, or null when every entry is listed.
struct dir_list_t {
  DIR* dir;
  char* pattern;
};

namespace {

// Matches exactly "." or ".."; "..x" is a real entry.
bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

}  // namespace

uint32_t dir_open(const char* path, const char* pattern, dir_list_t** out) {
  *out = nullptr;
  if (!path) return werr::out_of_memory;
  kv_mp_c mp;
  char* sys;
  uint32_t err = posix_path(&mp, path, &sys);
  if (err) return err;
  // calloc zeroes the record, so dir_close can free a partly built one: its dir and pattern start
  // out null.
  auto* list = static_cast<dir_list_t*>(std::calloc(1, sizeof(dir_list_t)));
  if (!list) return werr::out_of_memory;
  if (pattern && !(list->pattern = str_heap_dup(pattern))) {
    dir_close(list);
    return werr::out_of_memory;
  }
  const int fd = open(sys, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  // fdopendir takes over fd only when it succeeds; on failure the descriptor is closed here.
  if (fd < 0 || !(list->dir = fdopendir(fd))) {
    err = errno_error(errno);
    if (fd >= 0) close(fd);
    dir_close(list);
    return err;
  }
  *out = list;
  return werr::ok;
}

uint32_t dir_next(dir_list_t* list, dir_entry_t* entry) {
  for (;;) {
    // errno is cleared so that a null from readdir with errno still 0 means the end of the listing
    // (no_more_files), not an error.
    errno = 0;
    const dirent* raw = readdir(list->dir);
    if (!raw) return errno ? errno_error(errno) : werr::no_more_files;
    if (is_dot_entry(raw->d_name)) continue;
    if (list->pattern && !str_wildcard_match(list->pattern, raw->d_name)) continue;
    // An entry whose statx fails, for example because it vanished, is skipped.
    if (statx_info(dirfd(list->dir), raw->d_name, AT_SYMLINK_NOFOLLOW, &entry->info)) continue;
    // The name points into readdir's buffer and stays valid only until the next read or close of
    // this listing.
    entry->name = raw->d_name;
    return werr::ok;
  }
}

void dir_close(dir_list_t* list) {
  if (!list) return;
  if (list->dir) closedir(list->dir);
  std::free(list->pattern);
  std::free(list);
}
