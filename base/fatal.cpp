/*
 * Formats the fatal text into a stack buffer, keeping only the source's file name, and hands it to
 * the platform writer.
 */
#include "base/fatal.h"

#include <algorithm>

#include "base/fatal_exit.h"
#include "base/format.h"

namespace {
constexpr size_t kFatalTextBytes = 200;

// The file name from its last slash or backslash on.
const char* file_part(const char* path) {
  if (!path) return nullptr;
  const char* name = path;
  for (const char* p = path; *p; ++p)
    if (*p == '/' || *p == '\\') name = p + 1;
  return name;
}
}  // namespace

void fatal_error(const char* source, int line, const char* message) {
  char text[kFatalTextBytes];
  const size_t n = fmt_narrow(text, sizeof text, "FATAL: %s:%d %s", file_part(source), line, message);
  // The returned length may exceed what fit, so it is clamped to the units actually written.
  fatal_write_and_exit(text, std::min(n, sizeof text - 1));
}
