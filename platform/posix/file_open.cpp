// POSIX backend: opening a file by the caller's flags. Sharing modes have
// no counterpart here and are ignored, as are unbuffered and asynchronous
// opening (a descriptor serves both ways) and execute access. Without data
// or attribute access the descriptor only describes the entry (O_PATH),
// which is what reading attributes needs; with open_link such a descriptor
// is the link itself.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/posix/file_posix.h"

namespace {

int open_mode(uint32_t flags) {
  using namespace file_flag;
  // Changing time stamps needs a descriptor that is more than a path.
  const bool reads = flags & (read_data | write_attributes);
  const bool writes = flags & (write_data | create | overwrite | append);
  int mode = O_CLOEXEC;
  if (writes)
    mode |= reads ? O_RDWR : O_WRONLY;
  else if (reads)
    mode |= O_RDONLY;
  else
    mode |= O_PATH;
  if (flags & create) mode |= O_CREAT;
  if (flags & overwrite) mode |= O_TRUNC;
  if (flags & append) mode |= O_APPEND;
  if (flags & open_link) mode |= O_NOFOLLOW;
  return mode;
}

}  // namespace

uint32_t file_open(const char* path, uint32_t flags, os_handle_t* out) {
  if (out) *out = kInvalidHandle;
  if (!path) return werr::out_of_memory;
  if (!*path) return werr::invalid_name;
  kv_mp_c mp;
  char* sys;
  const uint32_t err = posix_path(&mp, path, &sys);
  if (err) return err;
  int fd;
  do fd = open(sys, open_mode(flags), 0666);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) return errno_error(errno);
  if (out)
    *out = fd;
  else
    close(fd);
  return werr::ok;
}
