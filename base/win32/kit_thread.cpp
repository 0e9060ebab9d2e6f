// Kit threads on Windows: CreateThread with a stack reservation.
#include "base/errors.h"
#include "base/kit_sys.h"
#include "base/win32/windows_min.h"

namespace {
// Adapts thread_main to the CreateThread signature.
DWORD WINAPI trampoline(LPVOID record) {
  thread_main(record);
  return 0;
}
}  // namespace

uint32_t sys_thread_start(void* record, size_t stack_reserve, uintptr_t* handle) {
  // The flag makes stack_reserve a reservation rather than a commit size; 0 takes the executable's
  // default.
  const DWORD flags = stack_reserve ? STACK_SIZE_PARAM_IS_A_RESERVATION : 0;
  HANDLE h = CreateThread(nullptr, stack_reserve, trampoline, record, flags, nullptr);
  // A nonzero Win32 error code; handle is left unset.
  if (!h) return GetLastError();
  *handle = reinterpret_cast<uintptr_t>(h);
  return werr::ok;
}

bool sys_thread_wait(uintptr_t handle, uint32_t timeout_ms) {
  return WaitForSingleObject(reinterpret_cast<HANDLE>(handle), timeout_ms) == WAIT_OBJECT_0;
}

// The bool is ignored here; the handle is closed whether or not the thread ended.
void sys_thread_close(uintptr_t handle, bool) { CloseHandle(reinterpret_cast<HANDLE>(handle)); }

// thread_main calls this after fn returns, ahead of the exit callback.
void sys_thread_raise_priority() { SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_TIME_CRITICAL); }

// Compared by run_exit_sequence so that it skips the calling thread.
uint64_t sys_thread_id() { return GetCurrentThreadId(); }
