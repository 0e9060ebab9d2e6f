// Windows entry of the stub: the argument vector from the quoted own path and
// the raw argument text, split by CommandLineToArgvW, then the main sequence.
#include "base/win32/windows_min.h"

#include <shellapi.h>

#include "base/format.h"
#include "base/str.h"
#include "platform/process_info.h"
#include "stub/command_line.h"
#include "stub/run.h"

namespace {
char** mp_argument_vector(malloc_i* mp, int* argc) {
  const char* own_path = mp_own_executable_path(mp);
  const auto* args = skip_program_name(reinterpret_cast<const char16_t*>(GetCommandLineW()));
  const char16_t* text = own_path ? mp_fmt_wide(mp, u"\"%hs\" %s", own_path, args) : nullptr;
  if (!text) return nullptr;
  wchar_t** wide = CommandLineToArgvW(reinterpret_cast<const wchar_t*>(text), argc);
  if (!wide) return nullptr;
  char** argv = mp_array_to_narrow(mp, reinterpret_cast<const char16_t* const*>(wide));
  LocalFree(wide);
  return argv;
}
}  // namespace

int wmain(int, wchar_t**) {
  kv_mp_c mp;
  int argc = 0;
  char** argv = mp_argument_vector(&mp, &argc);
  if (!argv || mp.failure_count()) return -1;
  return run_main_sequence(argc, argv);
}
