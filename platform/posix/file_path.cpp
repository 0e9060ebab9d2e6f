// POSIX backend: paths resolved against the current directory, and their
// conversion to system paths (the mapping is described in file_posix.h).
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/str.h"
#include "platform/full_path.h"
#include "platform/path.h"
#include "platform/posix/file_posix.h"

namespace {

// Doubles the buffer from 256 up to 0x10000 for as long as getcwd reports ERANGE. The result is
// copied into mp, and the scratch pool is freed on return. Any other failure, or running out of
// sizes, gives null.
char* current_directory(malloc_i* mp) {
  kv_mp_c scratch;
  for (size_t cap = 256; cap <= 0x10000; cap *= 2) {
    auto* buf = static_cast<char*>(scratch.alloc(cap));
    if (!buf) return nullptr;
    if (getcwd(buf, cap)) return mp_dup(mp, buf);
    if (errno != ERANGE) return nullptr;
  }
  return nullptr;
}

}  // namespace

uint32_t path_full(malloc_i* mp, const char* base_dir, const char* path, char** out) {
  path_context_t ctx;
  ctx.current_dir = current_directory(mp);
  return path_make_absolute(mp, &ctx, base_dir, path, out);
}

uint32_t posix_path(malloc_i* mp, const char* path, char** out) {
  *out = nullptr;
  char* full;
  uint32_t err = path_full(mp, nullptr, path, &full);
  if (err) return err;
  parsed_path_t info;
  // Anything not rooted after resolution, such as a drive or network path, is invalid_name.
  if (path_parse(full, &info) || info.root != path_root::rooted) return werr::invalid_name;
  // "\tmp\x" becomes "/tmp/x".
  for (char* p = full; *p; ++p)
    if (*p == '\\') *p = '/';
  *out = full;
  return werr::ok;
}

// Values not listed map to gen_failure. EISDIR counts as access_denied, which delete_entry relies
// on by checking errno itself.
uint32_t errno_error(int e) {
  switch (e) {
    case 0:
      return werr::ok;
    case ENOENT:
      return werr::file_not_found;
    case ENOTDIR:
      return werr::path_not_found;
    case EACCES:
    case EPERM:
    case EISDIR:
      return werr::access_denied;
    case EBADF:
      return werr::invalid_handle;
    case ENOMEM:
      return werr::out_of_memory;
    case EEXIST:
      return werr::already_exists;
    case EINVAL:
      return werr::invalid_parameter;
    case ENAMETOOLONG:
      return werr::invalid_name;
    case ELOOP:
      return werr::cant_resolve_filename;
    case ENOTEMPTY:
      return werr::dir_not_empty;
    case EXDEV:
      return werr::not_same_device;
    case ENOSPC:
      return werr::disk_full;
    default:
      return werr::gen_failure;
  }
}
