// Clocks and sleeping on Windows.
#include "base/clock.h"
#include "base/win32/windows_min.h"

namespace {
using tick64_fn = ULONGLONG(WINAPI*)();

// Resolved at run time rather than linked, so a missing export only yields null and selects the
// fallback in tick_count.
tick64_fn find_tick64() {
  HMODULE kernel32 = GetModuleHandleW(L"kernel32.dll");
  return reinterpret_cast<tick64_fn>(reinterpret_cast<void*>(GetProcAddress(kernel32, "GetTickCount64")));
}
}  // namespace

uint64_t tick_count() {
  // Looked up once, on the first call.
  static const tick64_fn tick64 = find_tick64();
  if (tick64) return tick64();
  static tick_extender_c extender;
  return extender.extend(GetTickCount());
}

int64_t system_time() {
  FILETIME ft;
  GetSystemTimeAsFileTime(&ft);
  // Raw FILETIME value: 100 ns units since 1601 UTC.
  return int64_t((uint64_t(ft.dwHighDateTime) << 32) | ft.dwLowDateTime);
}

// Alertable, so the sleep can end early to run queued completion routines.
void delay_ms(uint32_t ms) { SleepEx(ms >= kDelayForever ? INFINITE : ms, TRUE); }
