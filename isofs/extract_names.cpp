/*
 * Scans the name once: any separator or colon fails at once, and a name of only dots fails at the
 * end.
 */
#include "isofs/extract_names.h"

bool extract_name_is_plain(const char* name) {
  if (!name || !*name) return false;
  bool only_dots = true;
  for (const char* p = name; *p; ++p) {
    if (*p == '\\' || *p == '/' || *p == ':') return false;
    if (*p != '.') only_dots = false;
  }
  return !only_dots;
}
