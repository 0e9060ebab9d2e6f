// POSIX backend: file information. Attributes are derived from the mode: a
// directory, a symbolic link (a reparse point with the link flag), read-only
// when nobody may write, normal otherwise.
#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/posix/file_posix.h"

namespace {

constexpr int64_t kUnixEpochTicks = 116444736000000000;

// Converts to 100 ns ticks: tv_sec 1 and tv_nsec 250 give kUnixEpochTicks + 10000000 + 2.
int64_t ticks_of(const struct statx_timestamp& t) {
  return kUnixEpochTicks + t.tv_sec * 10000000 + t.tv_nsec / 100;
}

// Read-only means no write bit for owner, group or others. Mode 0444 gives read_only, 0644 gives
// no flag and therefore normal, and a 0555 directory gives directory plus read_only.
uint32_t attributes_of(uint32_t mode) {
  uint32_t attributes = 0;
  if (S_ISDIR(mode)) attributes |= file_attr::directory;
  if (S_ISLNK(mode)) attributes |= file_attr::reparse_point;
  if (!(mode & 0222)) attributes |= file_attr::read_only;
  return attributes ? attributes : file_attr::normal;
}

}  // namespace

void info_from_statx(const struct statx& st, file_info_t* out) {
  *out = file_info_t{};
  out->attributes = attributes_of(st.stx_mode);
  out->directory = S_ISDIR(st.stx_mode);
  out->symlink = S_ISLNK(st.stx_mode);
  // Directories and links always report size 0, whatever stx_size holds.
  out->size = out->directory || out->symlink ? 0 : st.stx_size;
  // stx_blocks counts 512-byte units.
  out->allocation_size = st.stx_blocks * 512;
  // The birth time is used only when the system marks it as filled in; otherwise it is 0.
  out->creation_time = (st.stx_mask & STATX_BTIME) ? ticks_of(st.stx_btime) : 0;
  out->access_time = ticks_of(st.stx_atime);
  out->write_time = ticks_of(st.stx_mtime);
  out->change_time = ticks_of(st.stx_ctime);
  out->link_count = st.stx_nlink;
  out->file_id = st.stx_ino;
}

uint32_t statx_info(int dir, const char* name, int flags, file_info_t* out) {
  struct statx st;
  if (statx(dir, name, flags, STATX_BASIC_STATS | STATX_BTIME, &st)) {
    *out = file_info_t{};
    return errno_error(errno);
  }
  info_from_statx(st, out);
  return werr::ok;
}

uint32_t file_info(os_handle_t h, file_info_t* out) {
  // An empty name with AT_EMPTY_PATH describes the descriptor itself.
  return statx_info(static_cast<int>(h), "", AT_EMPTY_PATH, out);
}

uint32_t file_info_path(const char* path, bool follow_links, file_info_t* out) {
  *out = file_info_t{};
  // A null path is reported as out_of_memory, and an empty one as invalid_name.
  if (!path) return werr::out_of_memory;
  if (!*path) return werr::invalid_name;
  kv_mp_c mp;
  char* sys;
  const uint32_t err = posix_path(&mp, path, &sys);
  if (err) return err;
  return statx_info(AT_FDCWD, sys, follow_links ? 0 : AT_SYMLINK_NOFOLLOW, out);
}
