// Command-line quoting.
#include "platform/cmdline_quote.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/platform/failing_alloc.h"

namespace {

// One expected command line for one argument list.
struct quote_case {
  std::vector<const char*> argv;  // without the terminating null
  const char* line;
};

std::string quote(std::vector<const char*> argv) {
  // mp_quote_command_line takes a null-terminated argv, so the terminator is added here to each
  // copy.
  argv.push_back(nullptr);
  kv_mp_c pool;
  const char* line = mp_quote_command_line(&pool, argv.data());
  // A null result is turned into the text "(null)" so it shows up plainly in a failed comparison.
  return line ? line : "(null)";
}

TEST(CommandLineQuote, QuotesAndEscapes) {
  const quote_case cases[] = {
      {{}, ""},
      {{"prog"}, R"("prog")"},
      {{"C:\\p q\\x.exe", "a b", "", "c"}, R"("C:\p q\x.exe" "a b" "" c)"},
      {{"p", "\\\""}, R"("p" \\\")"},
      {{"p", "a b\\"}, R"("p" "a b\\")"},
      {{"p", "a b\\\\"}, R"("p" "a b\\\\")"},
      {{"p", "x\\"}, R"("p" x\)"},
      {{"p", "a\\\\b"}, R"("p" a\\b)"},
      {{"p", "a\\\\\"b"}, R"("p" a\\\\\"b)"},
      {{"p", "\"a b\""}, R"("p" "\"a b\"")"},
      {{"p", "\t"}, "\"p\" \"\t\""},
      {{"p", "a\tb"}, "\"p\" \"a\tb\""},
  };
  for (const quote_case& c : cases) EXPECT_EQ(quote(c.argv), c.line);
}

// The splitting rules of the usual C runtime, which children apply to their
// command line: whitespace separates outside quotes; 2n backslashes before a
// quote give n and the quote toggles quoting, 2n+1 give n and a literal
// quote; "" inside quotes is a literal quote; other backslashes are literal.
std::vector<std::string> split_like_child(const std::string& line) {
  std::vector<std::string> args;
  size_t i = 0;
  while (true) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t')) ++i;
    if (i == line.size()) return args;
    std::string arg;
    bool quoted = false;
    while (i < line.size() && (quoted || (line[i] != ' ' && line[i] != '\t'))) {
      // Runs of backslashes are counted first, because their meaning depends on whether a quote
      // follows.
      size_t slashes = 0;
      while (i < line.size() && line[i] == '\\') ++slashes, ++i;
      if (i < line.size() && line[i] == '"') {
        arg.append(slashes / 2, '\\');
        if (slashes % 2) {
          arg += '"';
        } else if (quoted && i + 1 < line.size() && line[i + 1] == '"') {
          arg += '"';
          ++i;
        } else {
          quoted = !quoted;
        }
        ++i;
      } else {
        // When no quote follows, the backslashes are kept as they are. Only if there were none is
        // the current character copied; otherwise the next pass handles it, so "a\\b" gives a, two
        // backslashes, then b.
        arg.append(slashes, '\\');
        if (i < line.size() && slashes == 0) arg += line[i++];
      }
    }
    args.push_back(arg);
  }
}

TEST(CommandLineQuote, HostileArgumentsSurviveTheChildsParser) {
  const std::vector<const char*> argv = {"C:\\Program Files\\app.exe",
                                         "",
                                         " ",
                                         "\t",
                                         "a b c",
                                         "\"",
                                         "\\\"",
                                         "\\\\\"\\\\",
                                         "\\",
                                         "end\\\\",
                                         "with space\\",
                                         "\"quoted\"",
                                         "mid\"dle",
                                         "x\ty",
                                         "\xC3\xA9t\xC3\xA9",
                                         "\\\\server\\share\\"};
  // The quoted line is split the way a child would split it, so each argument, including empty
  // ones, tabs and trailing backslashes, must come back unchanged and in place.
  const std::vector<std::string> args = split_like_child(quote(argv));
  ASSERT_EQ(args.size(), argv.size());
  for (size_t i = 0; i < argv.size(); ++i) EXPECT_EQ(args[i], argv[i]) << "argument " << i;
}

TEST(CommandLineQuote, ExhaustedPoolGivesNull) {
  failing_alloc_c none;
  const char* argv[] = {"p", nullptr};
  // When the pool cannot allocate, the result is null rather than a partial line.
  EXPECT_EQ(mp_quote_command_line(&none, argv), nullptr);
}

}  // namespace
