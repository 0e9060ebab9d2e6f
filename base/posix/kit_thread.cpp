// Kit threads on posix: pthreads with an explicit stack size, timed joins.
#include <pthread.h>

#include <atomic>
#include <cerrno>
#include <ctime>

#include "base/errors.h"
#include "base/kit_sys.h"

namespace {
void* trampoline(void* record) {
  thread_main(record);
  return nullptr;
}

// Resource shortages map to out_of_memory; any other pthread error counts as an invalid parameter.
uint32_t errno_to_error(int e) {
  return e == ENOMEM || e == EAGAIN ? werr::out_of_memory : werr::invalid_parameter;
}
}  // namespace

uint32_t sys_thread_start(void* record, size_t stack_reserve, uintptr_t* handle) {
  pthread_attr_t attr;
  if (int e = pthread_attr_init(&attr)) return errno_to_error(e);
  // A zero reserve keeps the default stack size; a rejected size skips creation, but attr is still
  // destroyed.
  int e = stack_reserve ? pthread_attr_setstacksize(&attr, stack_reserve) : 0;
  pthread_t t;
  if (!e) e = pthread_create(&t, &attr, trampoline, record);
  pthread_attr_destroy(&attr);
  if (e) return errno_to_error(e);
  *handle = uintptr_t(t);
  return werr::ok;
}

bool sys_thread_wait(uintptr_t handle, uint32_t timeout_ms) {
  const auto t = pthread_t(handle);
  if (timeout_ms == kWaitForever) return pthread_join(t, nullptr) == 0;
  timespec until;
  // pthread_timedjoin_np takes an absolute realtime deadline. Nanoseconds of 0.9 s plus 250 ms
  // reach 1.15 s, which carries one second.
  clock_gettime(CLOCK_REALTIME, &until);
  until.tv_sec += timeout_ms / 1000;
  until.tv_nsec += long(timeout_ms % 1000) * 1000000;
  if (until.tv_nsec >= 1000000000) {
    until.tv_nsec -= 1000000000;
    ++until.tv_sec;
  }
  return pthread_timedjoin_np(t, nullptr, &until) == 0;
}

void sys_thread_close(uintptr_t handle, bool ended) {
  // When ended is false the thread is detached, so it releases its resources on exit without a
  // join.
  if (!ended) pthread_detach(pthread_t(handle));
}

// Raising a thread's priority needs privileges here; the finishing thread
// simply runs on.
void sys_thread_raise_priority() {}

uint64_t sys_thread_id() {
  static std::atomic<uint64_t> next{1};
  // Each thread takes the next counter value on its first call and keeps it; ids start at 1 and
  // are not reused.
  thread_local const uint64_t id = next.fetch_add(1, std::memory_order_relaxed);
  return id;
}
