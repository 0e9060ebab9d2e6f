// POSIX backend: creating a directory, deleting an entry and deleting a
// tree. The walk opens every directory relative to its parent with
// O_NOFOLLOW and deletes with unlinkat, so a symbolic link is removed itself
// and nothing outside the tree is reached through it. Where a file's
// read-only attribute blocks deletion on Windows, here a directory without
// owner write or search permission blocks the deletion of its entries: such
// a directory inside the tree is given those permissions and the step is
// tried once more. An entry whose type the listing does not tell is unlinked
// as a file first and looked at only when that fails.
#include "platform/file_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "platform/posix/file_posix.h"

namespace {

constexpr size_t kMaxLevels = 100;

bool is_gone(int e) { return e == ENOENT || e == ENOTDIR; }

uint32_t gone_is_ok(int e) { return is_gone(e) ? werr::ok : errno_error(e); }

// Gives the directory name (inside the tree) owner read, write and search
// permission; false when it had them or cannot get them.
bool open_up(int dir, const char* name) {
  struct stat st;
  if (fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) || !S_ISDIR(st.st_mode)) return false;
  if ((st.st_mode & S_IRWXU) == S_IRWXU) return false;
  return fchmodat(dir, name, (st.st_mode | S_IRWXU) & 07777, AT_SYMLINK_NOFOLLOW) == 0;
}

bool open_up_self(int fd) {
  struct stat st;
  if (fstat(fd, &st) || (st.st_mode & S_IRWXU) == S_IRWXU) return false;
  return fchmod(fd, (st.st_mode | S_IRWXU) & 07777) == 0;
}

// 0 or an errno value. inside tells whether dir belongs to the tree and may
// be opened up.
int unlink_at(int dir, bool inside, const char* name, int flags) {
  if (unlinkat(dir, name, flags) == 0) return 0;
  if ((errno == EACCES || errno == EPERM) && inside && open_up_self(dir) &&
      unlinkat(dir, name, flags) == 0)
    return 0;
  return errno;
}

// A directory opened for listing, never through a link: -1 and errno set.
int open_dir_at(int dir, const char* name) {
  constexpr int kFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;
  const int fd = openat(dir, name, kFlags);
  if (fd >= 0 || errno != EACCES || !open_up(dir, name)) return fd;
  return openat(dir, name, kFlags);
}

struct level_t {
  DIR* dir;
  int parent;  // the level above's descriptor, or the root's parent
  char* name;
  bool deleted_any;
};

class tree_walk_c {
 public:
  ~tree_walk_c() {
    while (depth_) pop();
  }
  uint32_t run(int parent, const char* name);

 private:
  int fd() { return dirfd(levels_[depth_ - 1].dir); }
  uint32_t enter(int parent, const char* name);
  void pop();
  uint32_t delete_entry_at(int parent, const char* name, int flags);
  uint32_t visit(const dirent* entry);
  uint32_t finish_top();

  level_t levels_[kMaxLevels] = {};
  size_t depth_ = 0;
};

void tree_walk_c::pop() {
  level_t& level = levels_[--depth_];
  closedir(level.dir);
  std::free(level.name);
}

// Opens and pushes the directory, or deletes it as an entry when it is not
// a directory (any more) or a link.
uint32_t tree_walk_c::enter(int parent, const char* name) {
  const int fd = open_dir_at(parent, name);
  if (fd < 0) {
    if (errno == ENOTDIR || errno == ELOOP) return delete_entry_at(parent, name, 0);
    return gone_is_ok(errno);
  }
  level_t& level = levels_[depth_];
  level.parent = parent;
  level.name = str_heap_dup(name);
  level.dir = level.name ? fdopendir(fd) : nullptr;
  level.deleted_any = false;
  if (!level.dir) {
    const int e = level.name ? errno : ENOMEM;
    close(fd);
    std::free(level.name);
    return errno_error(e);
  }
  ++depth_;
  return werr::ok;
}

// Deletes name in parent, which is the top level's directory or, before the
// walk has entered anything, the root's own parent.
uint32_t tree_walk_c::delete_entry_at(int parent, const char* name, int flags) {
  const int e = unlink_at(parent, depth_ > 0, name, flags);
  if (e == EISDIR) return delete_entry_at(parent, name, AT_REMOVEDIR);
  if (!e && depth_) levels_[depth_ - 1].deleted_any = true;
  return gone_is_ok(e);
}

uint32_t tree_walk_c::visit(const dirent* entry) {
  const char* name = entry->d_name;
  if (entry->d_type == DT_DIR) {
    if (depth_ < kMaxLevels) return enter(fd(), name);
    return delete_entry_at(fd(), name, AT_REMOVEDIR);
  }
  if (entry->d_type != DT_UNKNOWN) return delete_entry_at(fd(), name, 0);
  // Without the type from the listing: unlink it as a file, and only when
  // that fails look at what it is.
  const int e = unlink_at(fd(), true, name, 0);
  if (!e) {
    levels_[depth_ - 1].deleted_any = true;
    return werr::ok;
  }
  struct stat st;
  if (fstatat(fd(), name, &st, AT_SYMLINK_NOFOLLOW)) return gone_is_ok(errno);
  if (!S_ISDIR(st.st_mode)) return errno_error(e);
  if (depth_ < kMaxLevels) return enter(fd(), name);
  return delete_entry_at(fd(), name, AT_REMOVEDIR);
}

// The top directory's listing has ended: delete it, or, when that fails
// after a pass that deleted something, list and empty it once more.
uint32_t tree_walk_c::finish_top() {
  level_t& top = levels_[depth_ - 1];
  const int e = unlink_at(top.parent, depth_ > 1, top.name, AT_REMOVEDIR);
  if (e && top.deleted_any) {
    top.deleted_any = false;
    rewinddir(top.dir);
    return werr::ok;
  }
  pop();
  if (e && !is_gone(e)) return errno_error(e);
  if (depth_) levels_[depth_ - 1].deleted_any = true;
  return werr::ok;
}

uint32_t tree_walk_c::run(int parent, const char* name) {
  uint32_t err = enter(parent, name);
  while (!err && depth_) {
    errno = 0;
    const dirent* entry = readdir(levels_[depth_ - 1].dir);
    if (!entry)
      err = errno ? errno_error(errno) : finish_top();
    else if (std::strcmp(entry->d_name, ".") && std::strcmp(entry->d_name, ".."))
      err = visit(entry);
  }
  return err;
}

// Splits a system path into its parent directory, opened, and its last
// component. Errors: 0, 5 (the root itself), the system's.
uint32_t open_parent(char* sys, int* parent, const char** name) {
  char* slash = std::strrchr(sys, '/');
  if (!slash || !slash[1]) return werr::access_denied;
  *name = slash + 1;
  const char saved = slash[1];
  slash[1] = 0;
  *parent = open(sys, O_PATH | O_DIRECTORY | O_CLOEXEC);
  slash[1] = saved;
  return *parent < 0 ? errno_error(errno) : werr::ok;
}

}  // namespace

uint32_t create_directory(const char* path) {
  kv_mp_c mp;
  char* sys;
  const uint32_t err = posix_path(&mp, path, &sys);
  if (err) return err;
  return mkdir(sys, 0777) ? errno_error(errno) : werr::ok;
}

uint32_t delete_entry(const char* path) {
  kv_mp_c mp;
  char* sys;
  uint32_t err = posix_path(&mp, path, &sys);
  if (err) return err;
  if (unlink(sys) == 0) return werr::ok;
  if (errno != EISDIR) return errno_error(errno);
  return rmdir(sys) ? errno_error(errno) : werr::ok;
}

uint32_t delete_tree(const char* path) {
  if (path && !*path) return werr::invalid_name;  // never the current directory by accident
  kv_mp_c mp;
  char* sys;
  int parent;
  const char* name;
  uint32_t err = posix_path(&mp, path, &sys);
  if (!err) err = open_parent(sys, &parent, &name);
  if (err) return err == werr::file_not_found || err == werr::path_not_found ? werr::ok : err;
  tree_walk_c walk;
  err = walk.run(parent, name);
  close(parent);
  return err;
}
