// POSIX backend: renaming without replacing (renameat2).
#include "platform/file_tree.h"

#include <fcntl.h>
#include <stdio.h>

#include <cerrno>

#include "platform/posix/file_posix.h"

uint32_t rename_entry(const char* from, const char* to) {
  kv_mp_c mp;
  char *a, *b;
  if (uint32_t e = posix_path(&mp, from, &a)) return e;
  if (uint32_t e = posix_path(&mp, to, &b)) return e;
  // RENAME_NOREPLACE fails with EEXIST when to already exists, which maps to already_exists. On
  // success the result is 0.
  return renameat2(AT_FDCWD, a, AT_FDCWD, b, RENAME_NOREPLACE) ? errno_error(errno) : 0;
}
