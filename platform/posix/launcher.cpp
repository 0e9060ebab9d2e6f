// POSIX backend of the process launcher: posix_spawn with file actions for
// exactly the three chosen descriptors, waitpid-based waits.
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "base/clock.h"
#include "base/errors.h"
#include "base/pin.h"
#include "base/str.h"
#include "platform/launcher_sys.h"
#include "platform/posix/file_posix.h"

extern char** environ;

const char kPathListSeparator = ':';
const bool kExtensionRules = false;

namespace {

// How often a wait looks at the child again.
constexpr uint32_t kWaitSliceMs = 10;

uint32_t open_null(os_handle_t* slot) {
  const int fd = open("/dev/null", O_RDWR | O_CLOEXEC);
  *slot = fd;
  return fd < 0 ? errno_error(errno) : werr::ok;
}

// The chosen descriptors become 0, 1 and 2 (the null device for a missing
// one); every other descriptor is closed in the child.
uint32_t add_std_actions(posix_spawn_file_actions_t* fa, os_handle_t* slots) {
  const bool any = slots[0] >= 0 || slots[1] >= 0 || slots[2] >= 0;
  for (int i = 0; any && i < 3; ++i) {
    const uint32_t err = slots[i] >= 0 ? werr::ok : open_null(&slots[i]);
    if (err) return err;
    if (posix_spawn_file_actions_adddup2(fa, int(slots[i]), i)) return werr::out_of_memory;
  }
  return posix_spawn_file_actions_addclosefrom_np(fa, 3) ? werr::out_of_memory : werr::ok;
}

uint32_t spawn_with(const spawn_request_t* req, posix_spawn_file_actions_t* fa,
                    posix_spawnattr_t* attr, pid_t* pid) {
  kv_mp_c mp;
  char *program, *dir = nullptr;
  uint32_t err = posix_path(&mp, req->argv[0], &program);
  if (!err && req->working_dir) err = posix_path(&mp, req->working_dir, &dir);
  if (!err) err = add_std_actions(fa, req->std_slots);
  if (!err && dir && posix_spawn_file_actions_addchdir_np(fa, dir)) err = werr::out_of_memory;
  if (!err && req->detached && posix_spawnattr_setflags(attr, POSIX_SPAWN_SETSID))
    err = werr::invalid_parameter;
  if (err) return err;
  auto* const* env = req->env ? req->env : environ;
  const int e = posix_spawn(pid, program, fa, attr, const_cast<char* const*>(req->argv),
                            const_cast<char* const*>(env));
  return e ? errno_error(e) : werr::ok;
}

uint32_t exit_code_of(int status) {
  if (WIFEXITED(status)) return uint32_t(WEXITSTATUS(status));
  return WIFSIGNALED(status) ? 128 + uint32_t(WTERMSIG(status)) : 0xFFFFFFFF;
}

// True when the child has ended; a child that is already gone counts as
// ended with the last code seen.
bool reaped(pid_t pid, uint32_t* exit_code) {
  int status = 0;
  pid_t r;
  while ((r = waitpid(pid, &status, WNOHANG)) < 0 && errno == EINTR) {
  }
  if (r == 0) return false;
  if (r == pid) *exit_code = exit_code_of(status);
  return true;
}

constexpr size_t kReaperStack = 0x10000;

void* reap_main(void* arg) {
  const auto pid = pid_t(intptr_t(arg));
  while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
  }
  return nullptr;
}

}  // namespace

uint32_t launcher_spawn(const spawn_request_t* req, spawned_t* out) {
  if (req->user) return werr::not_supported;
  posix_spawn_file_actions_t fa;
  posix_spawnattr_t attr;
  if (posix_spawn_file_actions_init(&fa)) return werr::out_of_memory;
  if (posix_spawnattr_init(&attr)) {
    posix_spawn_file_actions_destroy(&fa);
    return werr::out_of_memory;
  }
  pid_t pid = 0;
  const uint32_t err = spawn_with(req, &fa, &attr, &pid);
  posix_spawnattr_destroy(&attr);
  posix_spawn_file_actions_destroy(&fa);
  if (err) return err;
  out->process = pid;
  out->id = uint32_t(pid);
  return werr::ok;
}

// Above the standard descriptors, so that installing one in the child never
// overwrites another chosen one.
uint32_t launcher_duplicate(os_handle_t h, os_handle_t* out) {
  const int fd = fcntl(int(h), F_DUPFD_CLOEXEC, 3);
  *out = fd < 0 ? kInvalidHandle : fd;
  return fd < 0 ? errno_error(errno) : werr::ok;
}

// A child nobody waits for any more is still reaped, as closing its handle
// lets the system forget an ended process: at once when it has ended, else
// by a detached thread that waits for its end (not a kit thread: process
// exit reaps those and would wait for the child). An ended child's id may
// already belong to another child and is left alone.
void launcher_close_process(os_handle_t process, bool ended) {
  const auto pid = pid_t(process);
  uint32_t code;
  if (ended || reaped(pid, &code)) return;
  pthread_attr_t attr;
  if (pthread_attr_init(&attr)) return;
  pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
  pthread_attr_setstacksize(&attr, kReaperStack);
  pthread_t thread;
  pthread_create(&thread, &attr, reap_main, reinterpret_cast<void*>(intptr_t(pid)));
  pthread_attr_destroy(&attr);
}

void launcher_terminate(os_handle_t process) { kill(pid_t(process), SIGKILL); }

bool launcher_wait(os_handle_t process, pin_i* cancel, uint32_t timeout_ms, uint32_t* exit_code) {
  const bool forever = timeout_ms > 0x7FFFFFFE;
  const uint64_t deadline = tick_count() + (forever ? 0 : timeout_ms);
  for (;;) {
    if (reaped(pid_t(process), exit_code)) return true;
    const uint64_t now = tick_count();
    if (!forever && now >= deadline) return false;
    const uint32_t left = forever ? kWaitSliceMs : uint32_t(deadline - now);
    const uint32_t slice = left < kWaitSliceMs ? left : kWaitSliceMs;
    if (!cancel) {
      delay_ms(slice);
    } else if (pin_wait(cancel, nullptr, slice)) {
      return reaped(pid_t(process), exit_code);  // cancelled: one last look
    }
  }
}

char** launcher_read_environment(malloc_i* mp) {
  size_t n = 0;
  while (environ[n]) ++n;
  auto* copy = static_cast<char**>(mp->alloc((n + 1) * sizeof(char*)));
  for (size_t i = 0; copy && i < n; ++i)
    if (!(copy[i] = mp_dup(mp, environ[i]))) return nullptr;
  return copy;
}

char* launcher_computer_name(malloc_i* mp) {
  char name[256] = {};
  return gethostname(name, sizeof name - 1) ? nullptr : mp_dup(mp, name);
}
