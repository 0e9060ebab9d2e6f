// POSIX backend of the pipe listener: a listening Unix-domain socket owned
// through a lock file, and an accept loop that polls it together with the
// stop pin.
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <new>

#include "base/errors.h"
#include "platform/pipe_sys.h"
#include "platform/posix/file_posix.h"
#include "platform/posix/pipe_pin_fd.h"
#include "platform/posix/pipe_posix.h"

struct pipe_server_t {
  int fd = -1;
  int lock_fd = -1;
  sockaddr_un addr{};
  char lock_path[sizeof(sockaddr_un::sun_path) + 8] = {};
};

namespace {

constexpr int kBacklog = 255;

bool same_file(int fd, const char* path) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat(path, &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

// A listener holds a lock on a file beside its socket ("%lock" cannot end
// an escaped name, so no pipe name reaches it). Holding it makes the name
// ours: a socket file left by a listener that died is replaced, a live
// listener's lock means the name is taken. The lock file is checked to be
// the one at the path still, since a closing listener removes it.
uint32_t lock_name(pipe_server_t* s) {
  std::snprintf(s->lock_path, sizeof s->lock_path, "%s%%lock", s->addr.sun_path);
  for (;;) {
    s->lock_fd = open(s->lock_path, O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (s->lock_fd < 0) return errno_error(errno);
    const int locked = flock(s->lock_fd, LOCK_EX | LOCK_NB) == 0 ? 0 : errno;
    if (!locked && same_file(s->lock_fd, s->lock_path)) return werr::ok;
    close(s->lock_fd);
    s->lock_fd = -1;
    if (locked) return locked == EWOULDBLOCK ? werr::access_denied : errno_error(locked);
  }
}

uint32_t bind_name(pipe_server_t* s) {
  uint32_t err = lock_name(s);
  if (err) return err;
  unlink(s->addr.sun_path);
  s->fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (s->fd < 0) return errno_error(errno);
  if (bind(s->fd, reinterpret_cast<const sockaddr*>(&s->addr), sizeof s->addr) ||
      listen(s->fd, kBacklog))
    err = errno_error(errno);
  return err;
}

// Gives the name back: the socket file, then the lock file while the lock
// is still held.
void release_name(pipe_server_t* s) {
  if (s->fd >= 0) {
    close(s->fd);
    unlink(s->addr.sun_path);
  }
  if (s->lock_fd >= 0) {
    unlink(s->lock_path);
    close(s->lock_fd);
  }
}

// 0 when fd has a connection waiting, 995 when the stop pin fired.
uint32_t wait_connection(int fd, int stop_fd) {
  pollfd p[2] = {{fd, POLLIN, 0}, {stop_fd, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, 2, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno);
    return p[1].revents ? werr::operation_aborted : werr::ok;
  }
}

}  // namespace

uint32_t pipe_sys_listen(const char* full_name, uint32_t, pipe_server_t** out) {
  *out = nullptr;
  auto* s = new (std::nothrow) pipe_server_t;
  if (!s) return werr::out_of_memory;
  uint32_t err = pipe_socket_address(full_name, &s->addr);
  if (!err) err = bind_name(s);
  if (err) {
    release_name(s);  // only what became ours
    delete s;
    return err;
  }
  *out = s;
  return werr::ok;
}

void pipe_sys_accept_loop(pipe_server_t* server, pin_i* stop, socket_connect_i* handler) {
  pin_fd_c stop_fd(stop);
  if (stop_fd.fd() < 0) return;
  while (!wait_connection(server->fd, stop_fd.fd())) {
    const int c = accept4(server->fd, nullptr, nullptr, SOCK_CLOEXEC);
    if (c < 0 && (errno == EINTR || errno == ECONNABORTED || errno == EAGAIN)) continue;
    if (c < 0) return;
    os_handle_t pipe = c;
    handler->connected(stop, "localhost", "localhost", &pipe);
    if (pipe != kInvalidHandle) close(int(pipe));
  }
}

void pipe_sys_close(pipe_server_t* server) {
  release_name(server);
  delete server;
}
