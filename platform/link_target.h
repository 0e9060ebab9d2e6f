// The two names a symbolic link stores for its target: the substitute name
// the system follows and the print name shown to people.
#pragma once
#include <cstdint>

#include "base/pool.h"

struct link_target_t {
  char* substitute = nullptr;
  char* print = nullptr;
  bool relative = false;
};

// Slashes become backslashes; "/mnt/<letter>" followed by a separator or the
// end becomes that drive ("/mnt/d/x" is "D:\x"); the result is normalised.
// An absolute target's substitute name is its NT name ("\??\D:\x"), its
// print name the same without "\??\" ("\??\UNC\" becomes "\\"). A relative
// target keeps one normalised text for both.
// Errors: 0, 123 (unparsable target), 14.
uint32_t link_target_names(malloc_i* mp, const char* target, link_target_t* out);
