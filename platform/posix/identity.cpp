// POSIX backend: the sources of the identity strings (the session is the
// session id, the user the real user id), the temporary directory and the
// user id as the stand-in for a SID text.
#include "platform/identity.h"

#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "platform/identity_source.h"
#include "platform/process_info.h"

extern char** environ;

namespace {

constexpr size_t kChars = 300;

}  // namespace

char* sys_current_directory(malloc_i* mp) {
  char buf[kChars];
  return getcwd(buf, sizeof buf) ? mp_dup(mp, buf) : nullptr;
}

char* sys_computer_name(malloc_i* mp) {
  char buf[kChars] = {};
  return gethostname(buf, sizeof buf - 1) ? nullptr : mp_dup(mp, buf);
}

char* sys_session_text(malloc_i* mp) {
  const pid_t session = getsid(0);
  return session < 0 ? nullptr : mp_fmt_narrow(mp, "%u", static_cast<unsigned>(session));
}

char* sys_executable_path(malloc_i* mp) { return mp_own_executable_path(mp); }

char* mp_temp_directory(malloc_i* mp) {
  const char* value = str_env_lookup(const_cast<const char* const*>(environ), "TEMP");
  return value ? mp_dup(mp, value) : nullptr;
}

uint32_t user_sid_text(malloc_i* mp, bool, char** out) {
  *out = mp_fmt_narrow(mp, "%u", static_cast<unsigned>(getuid()));
  return *out ? werr::ok : werr::out_of_memory;
}
