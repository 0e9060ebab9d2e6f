// Windows backend: connecting to a named pipe, and anonymous pipe pairs
// made of a uniquely named pipe and its one client.
#include <atomic>
#include <cinttypes>
#include <cstdio>

#include "base/clock.h"
#include "base/errors.h"
#include "base/str.h"
#include "base/win32/windows_min.h"
#include "platform/pipe_sys.h"

namespace {

// Used for both directions of a duplex pair, and for the inbound buffer only otherwise.
constexpr DWORD kPairBufferBytes = 0x8000;
constexpr DWORD kPairTimeoutMs = 30000;

// The counter is shared by all threads; relaxed order is enough because only distinct values
// matter.
std::atomic<uint32_t> g_pair_counter{0};

os_handle_t from_win(HANDLE h) { return reinterpret_cast<os_handle_t>(h); }

const wchar_t* wide(malloc_i* mp, const char* s) {
  return reinterpret_cast<const wchar_t*>(mp_narrow_to_wide(mp, s));
}

// A name no other pipe of this machine has.
const wchar_t* pair_name(malloc_i* mp) {
  char name[128];
  // The first pair gets 1.
  const uint32_t n = g_pair_counter.fetch_add(1, std::memory_order_relaxed) + 1;
  // The name joins the process id, the counter's address, the counter and the system time, so two
  // calls in one process differ in the counter and two processes differ in the id.
  std::snprintf(name, sizeof name, "\\\\.\\Pipe\\AnonymousPipe.%lu.%p.%" PRIu32 ".%" PRId64,
                GetCurrentProcessId(), static_cast<void*>(&g_pair_counter), n, system_time());
  return wide(mp, name);
}

}  // namespace

uint32_t pipe_connect(const char* name, os_handle_t* out) {
  *out = kInvalidHandle;
  kv_mp_c mp;
  char* full;
  // Builds the full pipe name from name; its errors are returned as they are.
  const uint32_t err = pipe_full_name(&mp, name, &full);
  if (err) return err;
  const wchar_t* w = wide(&mp, full);
  if (!w) return werr::out_of_memory;
  // Retries until an instance is free. The result of WaitNamedPipeW is not checked; the next
  // CreateFileW decides.
  for (;;) {
    // SECURITY_IDENTIFICATION lets the server learn the client's identity but not act as the
    // client.
    const HANDLE h = CreateFileW(w, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                 FILE_FLAG_OVERLAPPED | SECURITY_SQOS_PRESENT | SECURITY_IDENTIFICATION,
                                 nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      // The client is set to byte reads, matching the byte-type pipes created in this module; the
      // result of the call is ignored.
      DWORD mode = PIPE_READMODE_BYTE | PIPE_WAIT;
      SetNamedPipeHandleState(h, &mode, nullptr, nullptr);
      *out = from_win(h);
      return werr::ok;
    }
    const uint32_t e = GetLastError();
    // Every instance is taken: the listener is making the next one.
    if (e != werr::sharing_violation && e != werr::pipe_busy) return e;
    WaitNamedPipeW(w, NMPWAIT_USE_DEFAULT_WAIT);
  }
}

uint32_t pipe_pair(bool duplex, bool overlapped, os_handle_t* server, os_handle_t* client) {
  *server = *client = kInvalidHandle;
  kv_mp_c mp;
  const wchar_t* name = pair_name(&mp);
  if (!name) return werr::out_of_memory;
  const DWORD async = overlapped ? FILE_FLAG_OVERLAPPED : 0;
  // FILE_FLAG_FIRST_PIPE_INSTANCE makes creation fail if a pipe with this name already exists, so
  // a clash gives an error rather than joining another pipe. An inbound-only server only reads, so
  // it gets no outbound buffer.
  const HANDLE s = CreateNamedPipeW(
      name, (duplex ? PIPE_ACCESS_DUPLEX : PIPE_ACCESS_INBOUND) | FILE_FLAG_FIRST_PIPE_INSTANCE | async,
      PIPE_TYPE_BYTE | PIPE_WAIT, 1, duplex ? kPairBufferBytes : 0, kPairBufferBytes, kPairTimeoutMs,
      nullptr);
  if (s == INVALID_HANDLE_VALUE) return GetLastError();
  // Share mode 0 with one instance means this client is the only one. A one-way pair opens the
  // client for writing only.
  const HANDLE c = CreateFileW(name, duplex ? GENERIC_READ | GENERIC_WRITE : GENERIC_WRITE, 0, nullptr,
                               OPEN_EXISTING, async, nullptr);
  if (c == INVALID_HANDLE_VALUE) {
    const uint32_t err = GetLastError();
    // The server is closed so a failed pair leaves no handle behind.
    CloseHandle(s);
    return err;
  }
  *server = from_win(s);
  *client = from_win(c);
  return werr::ok;
}
