// Kit events on Windows: native notification events, looked up in ntdll once.
#include <atomic>

#include "base/kit_sys.h"
#include "base/win32/windows_min.h"

namespace {
constexpr int kNotificationEvent = 0;  // manual reset
using create_fn = NTSTATUS(NTAPI*)(PHANDLE, ACCESS_MASK, PVOID, int, BOOLEAN);
using set_fn = NTSTATUS(NTAPI*)(HANDLE, PLONG);
using clear_fn = NTSTATUS(NTAPI*)(HANDLE);
using wait_fn = NTSTATUS(NTAPI*)(HANDLE, BOOLEAN, PLARGE_INTEGER);
using close_fn = NTSTATUS(NTAPI*)(HANDLE);

struct nt_calls {
  create_fn create;
  set_fn set;
  clear_fn clear;
  wait_fn wait;
  close_fn close;
};

template <class F>
F lookup(HMODULE ntdll, const char* name) {
  return reinterpret_cast<F>(reinterpret_cast<void*>(GetProcAddress(ntdll, name)));
}

// ntdll is in every process and exports these on every version we run on.
const nt_calls& nt() {
  static const nt_calls calls = [] {
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    return nt_calls{lookup<create_fn>(ntdll, "NtCreateEvent"), lookup<set_fn>(ntdll, "NtSetEvent"),
                    lookup<clear_fn>(ntdll, "NtClearEvent"),
                    lookup<wait_fn>(ntdll, "NtWaitForSingleObject"), lookup<close_fn>(ntdll, "NtClose")};
  }();
  return calls;
}

HANDLE handle_of(sys_event_t* ev) { return reinterpret_cast<HANDLE>(ev); }
}  // namespace

sys_event_t* sys_event_create() {
  HANDLE h = nullptr;
  if (!NT_SUCCESS(nt().create(&h, EVENT_ALL_ACCESS, nullptr, kNotificationEvent, FALSE))) return nullptr;
  return reinterpret_cast<sys_event_t*>(h);
}

void sys_event_set(sys_event_t* ev) { nt().set(handle_of(ev), nullptr); }

void sys_event_clear(sys_event_t* ev) { nt().clear(handle_of(ev)); }

bool sys_event_wait(sys_event_t* ev, uint32_t timeout_ms, bool alertable) {
  LARGE_INTEGER relative;
  relative.QuadPart = -int64_t(timeout_ms) * 10000;  // negative: relative, in 100 ns
  PLARGE_INTEGER limit = timeout_ms == kWaitForever ? nullptr : &relative;
  for (;;) {
    const NTSTATUS s = nt().wait(handle_of(ev), alertable, limit);
    // A completion routine ran: the wait simply goes on (a slightly longer
    // total is harmless).
    if (s == STATUS_USER_APC || s == STATUS_ALERTED) continue;
    return s == STATUS_WAIT_0;
  }
}

void sys_event_close(sys_event_t* ev) { nt().close(handle_of(ev)); }

void sys_sleep(uint32_t ms) { Sleep(ms); }
