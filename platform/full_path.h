// Paths resolved the way this process sees them: against its current
// directory (read at each call) and, for a drive-relative path on another
// drive, that drive's current directory.
#pragma once
#include <cstdint>

#include "base/pool.h"

// Makes path absolute against base_dir (null or relative: resolved against
// the current directory first) and normalises it; an empty path counts as
// ".". Errors: 0, 123 (unparsable path), 14.
uint32_t path_full(malloc_i* mp, const char* base_dir, const char* path, char** out);
