/*
 * Finds where the arguments start in a raw command line; a null line gives an empty string.
 */
#include "stub/command_line.h"

const char16_t* skip_program_name(const char16_t* p) {
  if (!p) return u"";
  if (*p == u'"') {
    ++p;
    while (*p && *p != u'"') ++p;
    if (*p) ++p;
  } else {
    while (*p && *p != u' ' && *p != u'\t') ++p;
  }
  while (*p == u' ' || *p == u'\t') ++p;
  return p;
}
