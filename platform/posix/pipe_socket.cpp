// POSIX backend of the pipe layer: named pipes are Unix-domain stream
// sockets in a private per-user directory, pairs are socket pairs.
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "platform/file.h"
#include "platform/pipe_sys.h"
#include "platform/posix/file_posix.h"
#include "platform/posix/pipe_posix.h"

namespace {

constexpr char kPipePrefix[] = "\\\\.\\pipe\\";

// The directory must be ours alone: a directory, not a link, owned by this
// user, with no access for anyone else.
uint32_t private_dir(char* dir, size_t cap) {
  const char* runtime = std::getenv("XDG_RUNTIME_DIR");
  const int n = runtime && runtime[0] == '/'
                    ? std::snprintf(dir, cap, "%s/satchel", runtime)
                    : std::snprintf(dir, cap, "/tmp/satchel-%u", unsigned(getuid()));
  if (n < 0 || size_t(n) >= cap) return werr::invalid_name;
  if (mkdir(dir, 0700) && errno != EEXIST) return errno_error(errno);
  struct stat st;
  if (lstat(dir, &st)) return errno_error(errno);
  if (!S_ISDIR(st.st_mode) || st.st_uid != getuid() || (st.st_mode & 077)) return werr::access_denied;
  return werr::ok;
}

// Appends the escaped rest of a pipe name; false when it does not fit.
bool append_escaped(char* out, size_t cap, size_t len, const char* rest) {
  for (; *rest; ++rest) {
    const char* piece = *rest == '%' ? "%25" : *rest == '\\' ? "%5C" : nullptr;
    const size_t add = piece ? 3 : 1;
    if (len + add >= cap) return false;
    if (piece)
      std::memcpy(out + len, piece, 3);
    else
      out[len] = *rest;
    len += add;
  }
  out[len] = 0;
  return true;
}

}  // namespace

uint32_t pipe_socket_address(const char* full_name, sockaddr_un* out) {
  *out = {};
  out->sun_family = AF_UNIX;
  const size_t prefix = sizeof kPipePrefix - 1;
  if (str_icmp_prefix_ascii(full_name, kPipePrefix) || !full_name[prefix]) return werr::invalid_name;
  char* path = out->sun_path;
  const uint32_t err = private_dir(path, sizeof out->sun_path);
  if (err) return err;
  size_t len = str_len(path);
  path[len++] = '/';
  return append_escaped(path, sizeof out->sun_path, len, full_name + prefix) ? werr::ok
                                                                              : werr::invalid_name;
}

uint32_t pipe_connect(const char* name, os_handle_t* out) {
  *out = kInvalidHandle;
  kv_mp_c mp;
  char* full;
  sockaddr_un addr;
  uint32_t err = pipe_full_name(&mp, name, &full);
  if (!err) err = pipe_socket_address(full, &addr);
  if (err) return err;
  const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return errno_error(errno);
  int r;
  while ((r = connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr)) && errno == EINTR) {
  }
  if (r) {
    // A socket file without a listener is a pipe that no longer exists.
    err = errno == ECONNREFUSED ? werr::file_not_found : errno_error(errno);
    close(fd);
    return err;
  }
  *out = fd;
  return werr::ok;
}

uint32_t pipe_pair(bool duplex, bool, os_handle_t* server, os_handle_t* client) {
  *server = *client = kInvalidHandle;
  int sv[2];
  if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, sv)) return errno_error(errno);
  if (!duplex) {
    shutdown(sv[0], SHUT_WR);
    shutdown(sv[1], SHUT_RD);
  }
  *server = sv[0];
  *client = sv[1];
  return werr::ok;
}
