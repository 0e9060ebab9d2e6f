// Windows backend: paths resolved against the process's current directory
// and the current directories of other drives.
#include "platform/full_path.h"

#include "base/str.h"
#include "platform/path.h"
#include "platform/win32/nt_native.h"

namespace {

constexpr DWORD kDirChars = 300;

char* wide_result(malloc_i* mp, const wchar_t* buf, DWORD n) {
  if (n == 0 || n >= kDirChars) return nullptr;
  return mp_wide_to_narrow(mp, reinterpret_cast<const char16_t*>(buf), n);
}

char* current_directory(malloc_i* mp) {
  wchar_t buf[kDirChars];
  return wide_result(mp, buf, GetCurrentDirectoryW(kDirChars, buf));
}

// The current directory of a drive, as the system remembers it.
char* drive_directory(void*, malloc_i* mp, char drive) {
  const wchar_t drive_spec[] = {static_cast<wchar_t>(drive), L':', L'.', 0};
  wchar_t buf[kDirChars];
  return wide_result(mp, buf, GetFullPathNameW(drive_spec, kDirChars, buf, nullptr));
}

// Without a current directory nothing relative resolves: the context then
// holds an empty directory, which path_make_absolute refuses with 123.
path_context_t process_context(malloc_i* mp) {
  path_context_t ctx;
  ctx.current_dir = current_directory(mp);
  ctx.drive_dir = drive_directory;
  return ctx;
}

}  // namespace

uint32_t path_full(malloc_i* mp, const char* base_dir, const char* path, char** out) {
  const path_context_t ctx = process_context(mp);
  return path_make_absolute(mp, &ctx, base_dir, path, out);
}

uint32_t process_native_name(malloc_i* mp, const char* path, native_name_t* out) {
  const path_context_t ctx = process_context(mp);
  return path_native_name(mp, &ctx, path, out);
}
