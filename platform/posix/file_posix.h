// What the POSIX file backend shares between its files.
//
// Paths: portable code builds Windows-style paths, so the POSIX stand-in
// takes the same ones and converts them at the system call. A path is made
// absolute against the current directory and normalised; it must then be
// rooted ("\tmp\x" or "/tmp/x"), and its backslashes become slashes. Drive,
// network and native paths name nothing here and are error 123. A file name
// that itself holds a backslash cannot be reached.
#pragma once
#include <sys/stat.h>

#include <cstdint>

#include "base/pool.h"
#include "platform/file.h"

// The Windows error number for an errno value.
uint32_t errno_error(int e);

// The system path for a portable path (see above). Errors: 0, 123, 14.
uint32_t posix_path(malloc_i* mp, const char* path, char** out);

// The record for what statx reported about an entry.
void info_from_statx(const struct statx& st, file_info_t* out);

// statx of name relative to dir (AT_FDCWD, or a descriptor with an empty
// name and AT_EMPTY_PATH in flags). Errors as errno_error.
uint32_t statx_info(int dir, const char* name, int flags, file_info_t* out);
