// Splitting a command-line text into an argument vector. The text is scanned
// twice by the same code: once to count arguments and bytes, once to fill one
// allocation holding the pointer array and the strings.
#include <climits>

#include "base/str.h"

namespace {

// Receives the arguments; with null arrays it only counts.
struct arg_sink {
  char** argv = nullptr;
  char* chars = nullptr;
  size_t count = 0;
  size_t units = 0;

  void begin() {
    if (argv) argv[count] = chars + units;
    ++count;
  }
  void put(char c) {
    if (chars) chars[units] = c;
    ++units;
  }
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

void scan(const char* text, size_t max, arg_sink& sink) {
  bool in_arg = false, quoted = false;
  auto start = [&] {
    if (!in_arg) sink.begin();
    in_arg = true;
  };
  for (size_t i = 0; i < max && text[i]; ++i) {
    const char c = text[i];
    if (c == '\\') {
      if (++i == max || !text[i]) break;  // a trailing backslash is dropped
      start();
      sink.put(text[i]);
    } else if (c == '"') {
      quoted = !quoted;
      start();
    } else if (!quoted && is_separator(c)) {
      if (in_arg) sink.put(0);
      in_arg = false;
    } else {
      start();
      sink.put(c);
    }
  }
  if (in_arg) sink.put(0);
}

void fill(const char* text, size_t max, const char* first, arg_sink& sink) {
  if (first) {
    sink.begin();
    for (const char* p = first; *p; ++p) sink.put(*p);
    sink.put(0);
  }
  if (text) scan(text, max, sink);
}

}  // namespace

char** mp_split_args(malloc_i* mp, const char* text, size_t max, const char* first, int* argc) {
  if (argc) *argc = 0;
  arg_sink measure;
  fill(text, max, first, measure);
  if (measure.count > size_t(INT_MAX) || measure.count >= (SIZE_MAX - measure.units) / sizeof(char*)) return nullptr;
  auto* argv = static_cast<char**>(mp->alloc((measure.count + 1) * sizeof(char*) + measure.units));
  if (!argv) return nullptr;
  arg_sink out{argv, reinterpret_cast<char*>(argv + measure.count + 1)};
  fill(text, max, first, out);
  if (argc) *argc = int(out.count);
  return argv;
}
