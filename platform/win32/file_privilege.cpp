// Windows backend: enabling a privilege in the thread's or the process's
// token.
#include "base/errors.h"
#include "base/str.h"
#include "platform/symlink.h"
#include "platform/win32/nt_native.h"

namespace {

constexpr DWORD kTokenAccess = TOKEN_QUERY | TOKEN_ADJUST_PRIVILEGES;

uint32_t enable_in(HANDLE token, const wchar_t* name) {
  LUID luid;
  if (!LookupPrivilegeValueW(nullptr, name, &luid)) return GetLastError();
  PRIVILEGE_SET wanted{};
  wanted.PrivilegeCount = 1;
  wanted.Control = PRIVILEGE_SET_ALL_NECESSARY;
  wanted.Privilege[0].Luid = luid;
  BOOL enabled = FALSE;
  if (!PrivilegeCheck(token, &wanted, &enabled)) return GetLastError();
  if (enabled) return werr::ok;
  TOKEN_PRIVILEGES change{};
  change.PrivilegeCount = 1;
  change.Privileges[0].Luid = luid;
  change.Privileges[0].Attributes = SE_PRIVILEGE_ENABLED;
  // Success with ERROR_NOT_ALL_ASSIGNED left behind means the token does
  // not hold the privilege: that is a failure too.
  AdjustTokenPrivileges(token, FALSE, &change, sizeof change, nullptr, nullptr);
  return GetLastError();
}

}  // namespace

uint32_t enable_privilege(const char* name) {
  kv_mp_c mp;
  const char16_t* wide = mp_narrow_to_wide(&mp, name);
  if (!wide) return werr::out_of_memory;
  HANDLE token;
  if (!OpenThreadToken(GetCurrentThread(), kTokenAccess, TRUE, &token) &&
      !OpenProcessToken(GetCurrentProcess(), kTokenAccess, &token))
    return GetLastError();
  const uint32_t err = enable_in(token, reinterpret_cast<const wchar_t*>(wide));
  CloseHandle(token);
  return err;
}
