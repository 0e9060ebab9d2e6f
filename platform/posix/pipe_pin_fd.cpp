// POSIX backend: an event descriptor that a pin sets when it fires.
#include "platform/posix/pipe_pin_fd.h"

#include <sched.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace {
void signal_fd(int fd) {
  const uint64_t one = 1;
  [[maybe_unused]] const ssize_t n = write(fd, &one, sizeof one);
}
}  // namespace

void pin_fd_c::on_fire(pin_node_t* node) {
  signal_fd(reinterpret_cast<rec_t*>(node)->fd);
  pin_node_done(node);
}

pin_fd_c::pin_fd_c(pin_i* pin) : pin_(pin) {
  if (!pin_) return;
  rec_.fd = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (rec_.fd < 0) return;
  registered_ = pin_->register_callback(on_fire, &rec_.node);
  if (!registered_) signal_fd(rec_.fd);  // fired already
}

pin_fd_c::~pin_fd_c() {
  // When firing has taken the node, its callback may still be running.
  if (registered_ && !pin_->unregister_callback(&rec_.node))
    while (rec_.node.callback.load(std::memory_order_acquire)) sched_yield();
  if (rec_.fd >= 0) close(rec_.fd);
}
