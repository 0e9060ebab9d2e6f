// Termination signals on Windows: the console control handler and, without
// a console, the hidden signal window on a thread of its own.
#include "base/kit_sys.h"

#include <atomic>
#include <cstdlib>

#include "base/errors.h"
#include "base/pin.h"
#include "base/win32/windows_min.h"

namespace {
constexpr UINT kCloseSignalWindow = 0x464;  // private: destroy the window at exit
constexpr DWORD kWindowPoll = 20;

struct signal_window_t {
  std::atomic<HWND> hwnd{nullptr};
  HANDLE thread = nullptr;
  HANDLE ready = nullptr;
  DWORD error = 0;
  std::atomic<bool> session_ended{false};
};
signal_window_t g_window;

void request_termination() { process_pin(pin_index::terminate)->fire(); }

BOOL WINAPI on_console_event(DWORD type) {
  switch (type) {
    case CTRL_C_EVENT:
    case CTRL_BREAK_EVENT:
    case CTRL_CLOSE_EVENT:
    case CTRL_LOGOFF_EVENT:
    case CTRL_SHUTDOWN_EVENT:
      request_termination();
      // The console is going away: the system ends the process when it
      // chooses; until then the other threads clean up.
      if (type == CTRL_CLOSE_EVENT) Sleep(INFINITE);
      return TRUE;
    default:
      return FALSE;
  }
}

LRESULT CALLBACK window_proc(HWND hwnd, UINT msg, WPARAM wparam, LPARAM lparam) {
  switch (msg) {
    case WM_CLOSE:
      request_termination();
      return 0;
    case WM_ENDSESSION:
      if (!wparam) break;
      g_window.hwnd = nullptr;
      g_window.session_ended = true;
      request_termination();
      Sleep(INFINITE);
      return 0;
    case kCloseSignalWindow:
      DestroyWindow(hwnd);
      g_window.hwnd = nullptr;
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProcW(hwnd, msg, wparam, lparam);
}

DWORD WINAPI window_thread(LPVOID) {
  HINSTANCE self = GetModuleHandleW(nullptr);
  WNDCLASSW wc{};
  wc.lpfnWndProc = window_proc;
  wc.hInstance = self;
  wc.lpszClassName = L"SignalWindow";
  RegisterClassW(&wc);
  HWND hwnd = CreateWindowExW(0, L"SignalWindow", L"SignalWindow", WS_CAPTION | WS_SYSMENU, 100, 100, 200,
                              200, nullptr, nullptr, self, nullptr);
  // Some sessions refuse the window without saying why.
  const DWORD refused = GetLastError();
  g_window.error = hwnd ? 0 : refused ? refused : werr::invalid_window_handle;
  g_window.hwnd = hwnd;
  SetEvent(g_window.ready);
  MSG msg;
  while (hwnd && g_window.hwnd && GetMessageW(&msg, nullptr, 0, 0) > 0) DispatchMessageW(&msg);
  return 0;
}

void take_down() {
  SetConsoleCtrlHandler(on_console_event, FALSE);
  if (!g_window.thread) return;
  if (HWND hwnd = g_window.hwnd) PostMessageW(hwnd, kCloseSignalWindow, 0, 0);
  while (g_window.hwnd && WaitForSingleObject(g_window.thread, kWindowPoll) == WAIT_TIMEOUT) {
  }
  // After WM_ENDSESSION the thread sleeps for good; the system ends us.
  if (!g_window.session_ended) WaitForSingleObject(g_window.thread, INFINITE);
  CloseHandle(g_window.thread);
  g_window.thread = nullptr;
}

bool has_console() {
  HANDLE in = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                          OPEN_EXISTING, 0, nullptr);
  if (in == INVALID_HANDLE_VALUE) return false;
  CloseHandle(in);
  return true;
}

// Starts the window thread and waits until it has made its window (or
// failed to: a headless session refuses windows).
uint32_t start_window() {
  g_window.ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!g_window.ready) return GetLastError();
  g_window.thread = CreateThread(nullptr, 0, window_thread, nullptr, 0, nullptr);
  uint32_t error = g_window.thread ? 0 : GetLastError();
  if (!error) {
    WaitForSingleObject(g_window.ready, INFINITE);
    error = g_window.error;
  }
  CloseHandle(g_window.ready);
  if (error && g_window.thread) {
    WaitForSingleObject(g_window.thread, INFINITE);
    CloseHandle(g_window.thread);
    g_window.thread = nullptr;
  }
  return error;
}

}  // namespace

uint32_t sys_install_termination_signals() {
  SetConsoleCtrlHandler(on_console_event, TRUE);
  process_pin(pin_index::terminate);  // the kit's exit handler must run after ours
  std::atexit(take_down);
  return has_console() ? werr::ok : start_window();
}
