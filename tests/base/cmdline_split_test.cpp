/*
 * Tests mp_split_args, which splits a command line into a null-terminated argv array. The array
 * comes from a pool as one block, with the strings right after the pointers. A table covers
 * quoting, backslash escapes and separators. Further cases check a byte bound on the text, an
 * optional first element and allocation failure.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/pool.h"
#include "base/str.h"

namespace {

using args_t = std::vector<std::string>;

// Splits the text and copies the arguments out. Along the way it checks the block layout: a null
// after the last pointer, and the first string starting right past it.
args_t split(const char* text, size_t max = SIZE_MAX, const char* first = nullptr) {
  kv_mp_c mp;
  int argc = -1;
  char** argv = mp_split_args(&mp, text, max, first, &argc);
  EXPECT_NE(argv, nullptr);
  if (!argv) return {"<null>"};
  args_t out(argv, argv + argc);
  EXPECT_EQ(argv[argc], nullptr) << "the array ends with a null pointer";
  if (argc) {
    EXPECT_EQ(argv[0], reinterpret_cast<char*>(argv + argc + 1)) << "strings follow the array";
  }
  return out;
}

// In \\server\share the first backslash escapes the second and the one before s escapes s, so only
// one backslash survives.
TEST(SplitArgs, QuotesBackslashesAndSeparators) {
  struct {
    const char* text;
    args_t want;
  } cases[] = {
      {R"(a "b c d")", {"a", "b c d"}},
      {R"(a "b c" d)", {"a", "b c", "d"}},
      {R"(a "b c"\ d)", {"a", "b c d"}},
      {R"(a "b c"d)", {"a", "b cd"}},
      {R"(a""b)", {"ab"}},
      {R"("")", {""}},
      {R"("" "")", {"", ""}},
      {R"(a "")", {"a", ""}},
      {" \t a\t\tb\r\nc \n", {"a", "b", "c"}},
      {"a\fb\vc", {"a\fb\vc"}},  // form feed and vertical tab do not separate
      {R"(a\"b)", {"a\"b"}},
      {R"("a\"b c")", {"a\"b c"}},
      {R"(\\server\share)", {"\\servershare"}},
      {R"(a\ b)", {"a b"}},
      {R"(\")", {"\""}},
      {R"(a\\"b c")", {"a\\b c"}},
      {R"(abc\)", {"abc"}},  // a trailing backslash is dropped
      {R"(\)", {}},
      {R"("unterminated text)", {"unterminated text"}},
      {"", {}},
      {"   ", {}},
      {nullptr, {}},
      {"caf\xc3\xa9 \"na\xc3\xafve x\"", {"caf\xc3\xa9", "na\xc3\xafve x"}},
  };
  for (const auto& c : cases) EXPECT_EQ(split(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(SplitArgs, BoundedTextAndFirstElement) {
  // The bound counts bytes of text: 4 keeps "ab c".
  EXPECT_EQ(split("ab cd", 4), (args_t{"ab", "c"}));
  EXPECT_EQ(split(R"(ab\"c)", 3), (args_t{"ab"}));  // the bound cuts after the backslash
  EXPECT_EQ(split("ab cd", 0), (args_t{}));
  EXPECT_EQ(split("x \"y z\"", SIZE_MAX, "prog.exe"), (args_t{"prog.exe", "x", "y z"}));
  EXPECT_EQ(split(nullptr, SIZE_MAX, "prog.exe"), (args_t{"prog.exe"}));
  // An empty first element still counts, giving one empty argument.
  EXPECT_EQ(split("", SIZE_MAX, ""), (args_t{""}));
}

TEST(SplitArgs, AllocationFailureGivesNullAndNoArguments) {
  struct : malloc_i {
    void* alloc(size_t) override { return nullptr; }
  } fail;
  int argc = 7;
  EXPECT_EQ(mp_split_args(&fail, "a b", SIZE_MAX, nullptr, &argc), nullptr);
  // The count is set to zero on failure rather than left at 7.
  EXPECT_EQ(argc, 0);
  kv_mp_c mp;
  // The count pointer may be null when only the array is wanted.
  EXPECT_NE(mp_split_args(&mp, "a b", SIZE_MAX, nullptr, nullptr), nullptr);
}

}  // namespace
