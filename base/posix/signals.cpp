// Termination signals on posix: the handler only writes a byte to a pipe; a
// kit thread reads it and fires the pin, since pin callbacks must never run
// inside a signal handler.
#include "base/kit_sys.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "base/errors.h"
#include "base/pin.h"
#include "base/thread.h"

namespace {
constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};
constexpr char kFired = 's';
constexpr char kStop = 'x';

int g_pipe[2] = {-1, -1};
pin_node_t g_on_exit;

void on_signal(int) {
  const int saved = errno;
  const char c = kFired;
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &c, 1);
  errno = saved;
}

void set_handlers(void (*handler)(int)) {
  struct sigaction action {};
  action.sa_handler = handler;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (int s : kSignals) sigaction(s, &action, nullptr);
}

void watch(void*) {
  for (;;) {
    char c;
    const ssize_t n = read(g_pipe[0], &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0 || c == kStop) break;
    process_pin(pin_index::terminate)->fire();
  }
  set_handlers(SIG_DFL);
}

void stop_watch(pin_node_t* node) {
  const char c = kStop;
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &c, 1);
  pin_node_done(node);
}

}  // namespace

uint32_t sys_install_termination_signals() {
  if (pipe2(g_pipe, O_CLOEXEC) != 0) return werr::out_of_memory;
  fcntl(g_pipe[1], F_SETFL, O_NONBLOCK);  // a flood of signals must not block the handler
  if (!thread_start(watch, nullptr)) return werr::out_of_memory;
  set_handlers(on_signal);
  pin_i* exit_pin = process_pin(pin_index::exit_begins);
  if (!exit_pin->register_callback(stop_watch, &g_on_exit)) stop_watch(&g_on_exit);
  return werr::ok;
}
