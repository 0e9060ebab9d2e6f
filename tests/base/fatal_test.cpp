#include "base/fatal.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

namespace {

// The child's standard output is sent to its standard error, which the death
// test captures, so the exact text written can be compared.
void fatal_to_stderr(const char* source, int line, const char* message) {
  dup2(2, 1);
  fatal_error(source, line, message);
}

struct fatal_case {
  const char* source;
  int line;
  const char* message;
  std::string expected;
};

TEST(FatalErrorDeathTest, WritesOneLineAndEndsWithCodeThree) {
  const std::string long_message(300, 'x');
  const fatal_case kCases[] = {
      {"base\\kvalarm", 231, "Resource exhaustion initializing alarm thread.\n",
       "FATAL: kvalarm:231 Resource exhaustion initializing alarm thread.\n"},
      {"src/base/jindex.cpp", 7, "ji_pos_t link stack overflow detected",
       "FATAL: jindex.cpp:7 ji_pos_t link stack overflow detected"},
      {"a/b\\c", -1, nullptr, "FATAL: c:-1 "},
      {nullptr, 0, "m", "FATAL: :0 m"},
      {"dir/", 1, "", "FATAL: :1 "},
      // The text is cut to 199 bytes.
      {"f", 1, long_message.c_str(), "FATAL: f:1 " + std::string(188, 'x')},
  };
  for (const auto& c : kCases) {
    EXPECT_EXIT(fatal_to_stderr(c.source, c.line, c.message), testing::ExitedWithCode(3),
                testing::Matcher<const std::string&>(c.expected))
        << c.expected;
  }
}

}  // namespace
