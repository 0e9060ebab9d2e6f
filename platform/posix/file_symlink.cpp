// POSIX backend: symbolic links. A link here has no file-or-directory kind,
// so the fix-up only tells whether the target can be reached; no privilege
// is needed to make links. The target text is normalised and stored with
// slashes; "/mnt/<letter>" names a real folder here and is kept. Drive,
// network and native targets cannot be expressed and are error 123. An
// open descriptor cannot become a link, so an existing handle is not
// supported (error 50).
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/str.h"
#include "platform/path.h"
#include "platform/posix/file_posix.h"
#include "platform/symlink.h"

namespace {

uint32_t target_text(malloc_i* mp, const char* target, char** out, bool* relative) {
  char* normal;
  uint32_t err = path_normalize(mp, target, &normal);
  if (err) return err;
  parsed_path_t info;
  if ((err = path_parse(normal, &info))) return err;
  if (info.root != path_root::none && info.root != path_root::rooted) return werr::invalid_name;
  for (char* p = normal; *p; ++p)
    if (*p == '\\') *p = '/';
  *out = normal;
  *relative = info.root == path_root::none;
  return werr::ok;
}

}  // namespace

uint32_t create_symbolic_link(const char* link_path, os_handle_t existing, const char* target,
                              bool* relative) {
  bool is_relative = false;
  if (relative) *relative = false;
  if (existing >= 0) return werr::not_supported;
  kv_mp_c mp;
  char *text, *sys;
  uint32_t err = target_text(&mp, target, &text, &is_relative);
  if (err) return err;
  if (relative) *relative = is_relative;
  if ((err = posix_path(&mp, link_path, &sys))) return err;
  return symlink(text, sys) ? errno_error(errno) : werr::ok;
}

uint32_t fix_symbolic_link(const char* link_path) {
  kv_mp_c mp;
  char* sys;
  const uint32_t err = posix_path(&mp, link_path, &sys);
  if (err) return err;
  struct stat st;
  if (lstat(sys, &st)) return errno_error(errno);
  if (!S_ISLNK(st.st_mode)) return werr::invalid_parameter;
  return stat(sys, &st) ? errno_error(errno) : werr::ok;
}

uint32_t enable_privilege(const char*) { return werr::ok; }
