// Windows backend: module path, environment, administrator test, standard handles.
#include "platform/process_info.h"

#include "base/win32/windows_min.h"

#include <shlobj.h>

#include "base/str.h"

char* mp_own_executable_path(malloc_i* mp) {
  kv_mp_c scratch;
  // The capacity doubles from MAX_PATH: 260, 520, and so on up to 66560, the first value at least
  // 0x10000. A path still truncated there gives null.
  for (DWORD cap = MAX_PATH;; cap *= 2) {
    // Each try takes a fresh buffer from the scratch pool, which releases all of them when the
    // function returns.
    auto* buf = static_cast<wchar_t*>(scratch.alloc(cap * sizeof(wchar_t)));
    if (!buf) return nullptr;
    const DWORD n = GetModuleFileNameW(nullptr, buf, cap);
    if (n == 0) return nullptr;
    // A result equal to the capacity means the path was truncated, so only a shorter result is
    // converted.
    if (n < cap) return mp_wide_to_narrow(mp, reinterpret_cast<const char16_t*>(buf));
    if (cap >= 0x10000) return nullptr;
  }
}

char* mp_environment_variable(malloc_i* mp, const char* name) {
  kv_mp_c scratch;
  const char16_t* wname = mp_narrow_to_wide(&scratch, name);
  if (!wname) return nullptr;
  const auto* w = reinterpret_cast<const wchar_t*>(wname);
  // With no buffer, the call returns the size needed including the terminating zero. Zero means
  // the call failed, for example because the variable does not exist, and the result is null.
  DWORD cap = GetEnvironmentVariableW(w, nullptr, 0);
  while (cap) {
    auto* buf = static_cast<wchar_t*>(scratch.alloc(cap * sizeof(wchar_t)));
    if (!buf) return nullptr;
    const DWORD n = GetEnvironmentVariableW(w, buf, cap);
    // On success n counts the characters without the zero, so it is always below cap.
    if (n < cap) return mp_wide_to_narrow(mp, reinterpret_cast<const char16_t*>(buf));
    cap = n;  // the variable grew between the calls
  }
  return nullptr;
}

bool user_is_administrator() { return IsUserAnAdmin() != FALSE; }

os_handle_t std_handle(std_stream which) {
  static const DWORD kIds[] = {STD_INPUT_HANDLE, STD_OUTPUT_HANDLE, STD_ERROR_HANDLE};
  // which indexes the table directly, so it must be 0, 1 or 2 in the order input, output, error.
  HANDLE h = GetStdHandle(kIds[static_cast<int>(which)]);
  return h ? reinterpret_cast<os_handle_t>(h) : kInvalidHandle;
}

void write_std(std_stream which, const void* data, size_t size) {
  auto h = reinterpret_cast<HANDLE>(std_handle(which));
  if (h == INVALID_HANDLE_VALUE) return;
  const auto* p = static_cast<const char*>(data);
  while (size) {
    DWORD done = 0;
    // Chunks of at most 1 GiB keep each length within a DWORD.
    const DWORD chunk = size > 0x40000000 ? 0x40000000 : DWORD(size);
    // A failed or empty write ends the loop, so it never spins without progress.
    if (!WriteFile(h, p, chunk, &done, nullptr) || done == 0) return;
    p += done;
    size -= done;
  }
}
