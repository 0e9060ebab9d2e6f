// Windows backend: renaming without replacing (MoveFileExW).
#include "platform/file_tree.h"

#include "base/errors.h"
#include "base/str.h"
#include "base/win32/windows_min.h"

// The flags are 0, so an existing destination makes the call fail instead of being replaced, and
// no copy across volumes is made. The Win32 error is returned unchanged.
uint32_t rename_entry(const char* from, const char* to) {
  kv_mp_c mp;
  const char16_t* a = mp_narrow_to_wide(&mp, from);
  const char16_t* b = mp_narrow_to_wide(&mp, to);
  if (!a || !b) return werr::out_of_memory;
  if (MoveFileExW(reinterpret_cast<const wchar_t*>(a), reinterpret_cast<const wchar_t*>(b), 0)) return werr::ok;
  return GetLastError();
}
