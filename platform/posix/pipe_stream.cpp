// POSIX backend of the stream layer: poll on the descriptor and the
// operation's pin, then one read or write. The method bits only tell
// regular files (which poll never holds up) from the rest. There are no
// calls that complete on their own here: asynchronous operations run the
// blocking loop on a thread of their own.
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/posix/file_posix.h"
#include "platform/posix/pipe_pin_fd.h"
#include "platform/stream.h"
#include "platform/stream_sys.h"

namespace {

// A write to a pipe whose reader has gone raises SIGPIPE, which would end
// the process. Sockets are written without it; for other descriptors the
// signal is held back on this thread and, when the write raised it, taken.
ssize_t put_quietly(int fd, const void* data, size_t size) {
  sigset_t pipe_set, old;
  sigemptyset(&pipe_set);
  sigaddset(&pipe_set, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_set, &old);
  sigset_t pending;
  const bool was_pending = sigpending(&pending) == 0 && sigismember(&pending, SIGPIPE);
  const ssize_t n = write(fd, data, size);
  const int e = errno;
  if (n < 0 && e == EPIPE && !was_pending) {
    const timespec zero{};
    sigtimedwait(&pipe_set, nullptr, &zero);
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  errno = e;
  return n;
}

ssize_t put(int fd, const void* data, size_t size) {
  const ssize_t n = send(fd, data, size, MSG_NOSIGNAL);
  return n < 0 && errno == ENOTSOCK ? put_quietly(fd, data, size) : n;
}

uint32_t io_error(int e) {
  if (e == EFAULT) return werr::noaccess;  // a buffer the system cannot write to
  return e == EPIPE || e == ECONNRESET ? werr::broken_pipe : errno_error(e);
}

// 0 when fd is ready, 995 when the pin fired first, or the system's error.
uint32_t wait_ready(int fd, int pin_fd, bool write) {
  pollfd p[2] = {{fd, short(write ? POLLOUT : POLLIN), 0}, {pin_fd, POLLIN, 0}};
  for (;;) {
    const int n = poll(p, pin_fd >= 0 ? 2 : 1, -1);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno);
    if (pin_fd >= 0 && p[1].revents) return werr::operation_aborted;
    return werr::ok;
  }
}

}  // namespace

uint8_t stream_mode(os_handle_t h) {
  struct stat st;
  if (fstat(int(h), &st)) return io_mode::plain;
  if (S_ISREG(st.st_mode)) return io_mode::disk | io_mode::plain;
  if (isatty(int(h))) return io_mode::console | io_mode::overlapped;
  const bool stream = S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) || S_ISCHR(st.st_mode);
  return (stream ? io_mode::pipe : io_mode::other) | io_mode::overlapped;
}

uint32_t stream_sys_transfer(os_handle_t h, uint8_t mode, pin_i* pin, bool write, void* buffer,
                             size_t size, size_t* done) {
  *done = 0;
  const int fd = int(h);
  pin_fd_c cancel((mode & io_mode::method_mask) == io_mode::overlapped ? pin : nullptr);
  if (pin && pin->is_fired()) return werr::operation_aborted;
  for (;;) {
    const uint32_t err = wait_ready(fd, cancel.fd(), write);
    if (err) return err;
    const ssize_t n = write ? put(fd, buffer, size) : read(fd, buffer, size);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return io_error(errno);
    if (n == 0 && size && !write)
      return (mode & io_mode::kind_mask) == io_mode::disk ? werr::handle_eof : werr::broken_pipe;
    *done = size_t(n);
    return werr::ok;
  }
}

bool stream_sys_completes(uint8_t) { return false; }

uint32_t stream_sys_issue(os_handle_t, bool, void*, size_t, stream_sys_call_t*) {
  return werr::not_supported;
}

void stream_sys_cancel(os_handle_t, stream_sys_call_t*) {}

uint32_t stream_seek_end(os_handle_t h, uint64_t* size) {
  const off_t end = lseek(int(h), 0, SEEK_END);
  *size = end < 0 ? 0 : uint64_t(end);
  return end < 0 ? errno_error(errno) : werr::ok;
}
