// Windows backend: waiting for a launched process, ended early by a pin.
#include "base/win32/windows_min.h"
#include "platform/launcher_sys.h"
#include "platform/win32/pipe_pin_event.h"

namespace {

// Without an event for the pin, the wait runs in slices this long and looks
// at the pin between them.
constexpr DWORD kSliceMs = 50;

// One pass: WAIT_OBJECT_0 when the process ended, WAIT_OBJECT_0 + 1 when
// the pin fired, WAIT_TIMEOUT otherwise.
DWORD wait_pass(HANDLE process, pin_i* cancel, HANDLE pin_event, DWORD ms) {
  if (pin_event) {
    const HANDLE both[2] = {process, pin_event};
    return WaitForMultipleObjects(2, both, FALSE, ms);
  }
  if (cancel && cancel->is_fired()) return WAIT_OBJECT_0 + 1;
  if (cancel && ms > kSliceMs) ms = kSliceMs;
  return WaitForSingleObject(process, ms);
}

}  // namespace

bool launcher_wait(os_handle_t process, pin_i* cancel, uint32_t timeout_ms, uint32_t* exit_code) {
  const auto h = reinterpret_cast<HANDLE>(process);
  const bool forever = timeout_ms > 0x7FFFFFFE;
  const ULONGLONG deadline = GetTickCount64() + (forever ? 0 : timeout_ms);
  pin_event_c event(cancel);
  DWORD r;
  for (;;) {
    const ULONGLONG now = GetTickCount64();
    const DWORD left = forever ? INFINITE : now < deadline ? DWORD(deadline - now) : 0;
    r = wait_pass(h, cancel, event.handle(), left);
    if (r == WAIT_OBJECT_0 + 1) r = WaitForSingleObject(h, 0);  // cancelled: one last look
    if (r != WAIT_TIMEOUT || left == 0 || (cancel && cancel->is_fired())) break;
  }
  if (r != WAIT_OBJECT_0) return false;
  DWORD code = 0;
  GetExitCodeProcess(h, &code);
  *exit_code = code;
  return true;
}
