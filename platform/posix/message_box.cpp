// POSIX stand-in: there is no desktop, so the box is a line on standard error
// and returns at once, as a box does in a session without a display.
#include "platform/message_box.h"

#include "base/str.h"
#include "platform/process_info.h"

void show_warning_box(const char16_t* caption, const char16_t* text) {
  kv_mp_c mp;
  const char* c = mp_wide_to_narrow(&mp, caption);
  const char* t = mp_wide_to_narrow(&mp, text);
  if (!c || !t) return;
  write_std(std_stream::error, c, str_len(c));
  write_std(std_stream::error, ": ", 2);
  write_std(std_stream::error, t, str_len(t));
}
