// Windows backend: the sources of the identity strings, the temporary
// directory and the token user's SID text.
#include "platform/identity.h"

#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "platform/identity_source.h"
#include "platform/process_info.h"
#include "platform/win32/nt_native.h"

namespace {

// Buffer length in UTF-16 characters for the fixed-size queries below.
constexpr DWORD kChars = 300;

// A result that fills the whole buffer may have been cut.
char* text_of(malloc_i* mp, const wchar_t* buf, DWORD n) {
  // A zero count means the call failed. A count of kChars or more means the text was cut or that
  // the call reported the size it needed, and both cases give null.
  if (n == 0 || n >= kChars) return nullptr;
  return mp_wide_to_narrow(mp, reinterpret_cast<const char16_t*>(buf), n);
}

// The thread's token is used when it is asked for and the thread has one. Otherwise the process
// token is used. Null is returned on failure, with the reason left in GetLastError.
HANDLE open_token(bool thread_token) {
  HANDLE token;
  if (thread_token && OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &token)) return token;
  return OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token) ? token : nullptr;
}

uint32_t token_user_text(malloc_i* mp, HANDLE token, char** out) {
  kv_mp_c scratch;
  DWORD size = 0;
  // This first call, with no buffer, only reports the size needed, and its failure is expected.
  GetTokenInformation(token, TokenUser, nullptr, 0, &size);
  // The request is at least one byte, so the allocator is never asked for zero.
  auto* user = static_cast<TOKEN_USER*>(scratch.alloc(size ? size : 1));
  if (!user) return werr::out_of_memory;
  if (!GetTokenInformation(token, TokenUser, user, size, &size)) return GetLastError();
  const PSID sid = user->User.Sid;
  const uint8_t count = *GetSidSubAuthorityCount(sid);
  // The extra byte keeps the request nonzero when the SID has no subauthorities.
  auto* subs = static_cast<uint32_t*>(scratch.alloc(count * sizeof(uint32_t) + 1));
  if (!subs) return werr::out_of_memory;
  for (uint8_t i = 0; i < count; ++i) subs[i] = *GetSidSubAuthority(sid, i);
  // A SID's first byte is its revision.
  const uint8_t revision = static_cast<const uint8_t*>(sid)[0];
  *out = mp_sid_text(mp, revision, GetSidIdentifierAuthority(sid)->Value, subs, count);
  return *out ? werr::ok : werr::out_of_memory;
}

}  // namespace

char* sys_session_text(malloc_i* mp) {
  DWORD session;
  // The session id is written as unsigned decimal.
  if (!ProcessIdToSessionId(GetCurrentProcessId(), &session)) return nullptr;
  return mp_fmt_narrow(mp, "%u", session);
}

char* sys_computer_name(malloc_i* mp) {
  wchar_t buf[kChars];
  // n goes in as the capacity and comes back as the count of characters written, without the
  // terminator.
  DWORD n = kChars;
  return GetComputerNameW(buf, &n) ? text_of(mp, buf, n) : nullptr;
}

char* sys_executable_path(malloc_i* mp) {
  wchar_t buf[kChars];
  return text_of(mp, buf, GetModuleFileNameW(nullptr, buf, kChars));
}

char* sys_current_directory(malloc_i* mp) {
  wchar_t buf[kChars];
  return text_of(mp, buf, GetCurrentDirectoryW(kChars, buf));
}

char* mp_temp_directory(malloc_i* mp) { return mp_environment_variable(mp, "TEMP"); }

// *out is cleared first, so it stays null on every failure path.
uint32_t user_sid_text(malloc_i* mp, bool thread_token, char** out) {
  *out = nullptr;
  const HANDLE token = open_token(thread_token);
  if (!token) return GetLastError();
  const uint32_t err = token_user_text(mp, token, out);
  CloseHandle(token);
  return err;
}
