// Windows backend of the pipe listener: named-pipe instances with the
// listener's security descriptor and the overlapped accept loop.
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "base/win32/windows_min.h"
#include "platform/pipe_sys.h"
#include "platform/win32/pipe_pin_event.h"

struct pipe_server_t {
  kv_mp_c mp;
  const wchar_t* name = nullptr;
  pipe_security_t security{};
  HANDLE instance = INVALID_HANDLE_VALUE;
};

namespace {

constexpr DWORD kMaxInstances = 255;
constexpr DWORD kBufferBytes = 0x8000;
constexpr DWORD kDefaultTimeoutMs = 5000;

// The creating user: the process token's user with listen_flag::process_user,
// else the thread's token's (the process token's when the thread has none).
uint32_t user_security(uint32_t flags, pipe_security_t* out) {
  HANDLE token = nullptr;
  if (!(flags & listen_flag::process_user)) OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token);
  if (!token && !OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return GetLastError();
  alignas(8) BYTE buffer[sizeof(TOKEN_USER) + kMaxSidBytes];
  DWORD size = 0;
  const BOOL ok = GetTokenInformation(token, TokenUser, buffer, sizeof buffer, &size);
  const uint32_t err = ok ? werr::ok : GetLastError();
  CloseHandle(token);
  if (err) return err;
  const PSID sid = reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid;
  return pipe_security_build(sid, GetLengthSid(sid), flags, out);
}

HANDLE create_instance(pipe_server_t* s, bool first) {
  SECURITY_ATTRIBUTES sa{sizeof sa, s->security.bytes, FALSE};
  const DWORD open_mode =
      PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | (first ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0);
  const DWORD buffer = first ? kBufferBytes : 0;
  return CreateNamedPipeW(s->name, open_mode, PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT,
                          kMaxInstances, buffer, buffer, kDefaultTimeoutMs, &sa);
}

// Waits for a client on the instance; the stop event cancels the wait.
uint32_t connect_instance(HANDLE instance, HANDLE connected, HANDLE stop) {
  OVERLAPPED ov{};
  ov.hEvent = connected;
  ResetEvent(connected);
  if (ConnectNamedPipe(instance, &ov)) return werr::ok;
  const uint32_t err = GetLastError();
  if (err != werr::io_pending) return err;
  const HANDLE both[2] = {connected, stop};
  if (WaitForMultipleObjects(2, both, FALSE, INFINITE) != WAIT_OBJECT_0) CancelIoEx(instance, &ov);
  DWORD n;
  return GetOverlappedResult(instance, &ov, &n, TRUE) ? werr::ok : GetLastError();
}

// Hands the connected instance to the handler and listens on the next one;
// without a next one, the client is dropped and the instance listens again.
void hand_over(pipe_server_t* s, pin_i* stop, socket_connect_i* handler) {
  const HANDLE next = create_instance(s, false);
  if (next == INVALID_HANDLE_VALUE) {
    DisconnectNamedPipe(s->instance);
    return;
  }
  os_handle_t pipe = reinterpret_cast<os_handle_t>(s->instance);
  s->instance = next;
  handler->connected(stop, "localhost", "localhost", &pipe);
  if (pipe != kInvalidHandle) CloseHandle(reinterpret_cast<HANDLE>(pipe));
}

}  // namespace

uint32_t pipe_sys_listen(const char* full_name, uint32_t flags, pipe_server_t** out) {
  *out = nullptr;
  auto* s = new (std::nothrow) pipe_server_t;
  if (!s) return werr::out_of_memory;
  s->name = reinterpret_cast<const wchar_t*>(mp_narrow_to_wide(&s->mp, full_name));
  uint32_t err = s->name ? user_security(flags, &s->security) : werr::out_of_memory;
  if (!err) {
    s->instance = create_instance(s, true);
    if (s->instance == INVALID_HANDLE_VALUE) err = GetLastError();
  }
  if (err) {
    delete s;
    return err;
  }
  *out = s;
  return werr::ok;
}

void pipe_sys_accept_loop(pipe_server_t* s, pin_i* stop, socket_connect_i* handler) {
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_HIGHEST);
  pin_event_c stop_event(stop);
  const HANDLE connected = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  while (connected && stop_event.handle()) {
    const uint32_t err = connect_instance(s->instance, connected, stop_event.handle());
    if (stop->is_fired()) break;
    // A client that came and went, or came before the wait, still counts.
    if (err && err != werr::no_data && err != werr::pipe_connected) break;
    hand_over(s, stop, handler);
  }
  if (connected) CloseHandle(connected);
}

void pipe_sys_close(pipe_server_t* s) {
  CloseHandle(s->instance);
  delete s;
}
