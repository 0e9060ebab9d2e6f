/*
 * A single process-wide sink that writes text to standard error only while enabled; format first
 * builds the line in a temporary pool.
 */
#include "stub/trace.h"

#include <cstdarg>

#include "base/format.h"
#include "base/str.h"
#include "platform/process_info.h"

void Trace::write(const char* text) {
  if (enabled_ && text) write_std(std_stream::error, text, str_len(text));
}

void Trace::format(const char* format, ...) {
  // Checked before formatting, so disabled tracing skips the formatting work.
  if (!enabled_) return;
  kv_mp_c mp;
  va_list args;
  va_start(args, format);
  const char* text = mp_vfmt_narrow(&mp, format, args);
  va_end(args);
  write(text);
}

Trace& trace() {
  static Trace sink;
  return sink;
}
