// Command-line quoting, in two passes: the first measures, the second writes.
#include "platform/cmdline_quote.h"

#include <cstddef>

namespace {

// Counts the output when out is null, else writes it.
class line_writer_c {
 public:
  explicit line_writer_c(char* out) : out_(out) {}
  void put(char c, size_t count = 1) {
    for (; count; --count, ++len_)
      if (out_) out_[len_] = c;
  }
  size_t length() const { return len_; }

 private:
  char* out_;
  size_t len_ = 0;
};

// Tabs separate arguments for the child's parser as spaces do, so both
// force quoting.
bool needs_quotes(const char* arg, bool first) {
  if (first || !*arg) return true;
  for (; *arg; ++arg)
    if (*arg == ' ' || *arg == '\t') return true;
  return false;
}

void write_argument(line_writer_c* w, const char* arg, bool first) {
  const bool quoted = needs_quotes(arg, first);
  if (quoted) w->put('"');
  size_t slashes = 0;
  for (; *arg; ++arg) {
    if (*arg == '\\') {
      ++slashes;
      continue;
    }
    w->put('\\', *arg == '"' ? 2 * slashes + 1 : slashes);
    w->put(*arg);
    slashes = 0;
  }
  w->put('\\', quoted ? 2 * slashes : slashes);
  if (quoted) w->put('"');
}

size_t write_line(char* out, const char* const* argv) {
  line_writer_c w(out);
  for (size_t i = 0; argv && argv[i]; ++i) {
    if (i) w.put(' ');
    write_argument(&w, argv[i], i == 0);
  }
  return w.length();
}

}  // namespace

char* mp_quote_command_line(malloc_i* mp, const char* const* argv) {
  auto* line = static_cast<char*>(mp->alloc(write_line(nullptr, argv) + 1));
  if (line) write_line(line, argv);
  return line;
}
