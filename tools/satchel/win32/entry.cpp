// Windows entry of the tool: the UTF-16 arguments become UTF-8.
#include "base/str.h"
#include "tools/satchel/satchel_main.h"

int wmain(int argc, wchar_t** wargv) {
  kv_mp_c mp;
  char** argv = mp_array_to_narrow(&mp, reinterpret_cast<const char16_t* const*>(wargv));
  if (!argv) return 1;
  return satchel_main(argc, argv);
}
