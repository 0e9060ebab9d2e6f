#include <gtest/gtest.h>

#include <string>

#include "base/str.h"

namespace {

TEST(Wildcard, MatchesStarsQuestionMarksAndLettersOfEitherCase) {
  struct {
    const char* pattern;
    const char* text;
    bool want;
  } cases[] = {
      {"a*c", "abc", true},
      {"a*c", "AC", true},
      {"a*c", "ab", false},
      {"a*c", "abcbc", true},
      {"a*c", "abcb", false},
      {"zrlsys_*.sys", "ZRLSYS_1.2.3.SYS", true},
      {"zrlsys_*.sys", "zrlsys_.sys", true},
      {"zrlsys_*.sys", "zrlsys_1.sys.bak", false},
      {"*", "", true},
      {"*", "anything", true},
      {"", "", true},
      {"", "a", false},
      {"a", "", false},
      {"?", "", false},
      {"?", "x", true},
      {"??", "x", false},
      {"?b*", "ab", true},
      {"*?", "", false},
      {"**a**", "xxaxx", true},
      {"*a*b*c*", "xaybzc", true},
      {"*a*b*c*", "xaybz", false},
      {"*.*", "noext", false},
      {"a?c", "a\xc3\xa9" "c", true},  // "?" takes a whole character
      {"a??c", "a\xc3\xa9" "c", false},
      {"\xc3\xa9*", "\xc3\xa9t\xc3\xa9", true},
      {"\xc3\xa9", "\xc3\x89", false},  // only ASCII letters fold
      {"[a]", "a", false},              // no character classes
      {nullptr, "", true},
      {"*", nullptr, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(str_wildcard_match(c.pattern, c.text), c.want)
        << (c.pattern ? c.pattern : "null") << " / " << (c.text ? c.text : "null");
}

TEST(Wildcard, ManyStarsAllKeepMatchingAndStayFast) {
  // Past fifty stars every one still absorbs what it must: the last star has
  // to take the "zz" between "x" and "y".
  for (int stars : {10, 50, 51, 200}) {
    std::string pattern(size_t(stars), '*');
    pattern += "x*y";
    EXPECT_TRUE(str_wildcard_match(pattern.c_str(), "axzzy")) << stars;
    EXPECT_FALSE(str_wildcard_match(pattern.c_str(), "axzz")) << stars;
  }
  // A pattern that makes naive backtracking explode.
  std::string pattern, text(4000, 'a');
  for (int i = 0; i < 60; ++i) pattern += "a*";
  pattern += "b";
  EXPECT_FALSE(str_wildcard_match(pattern.c_str(), text.c_str()));
  EXPECT_TRUE(str_wildcard_match(pattern.c_str(), (text + "b").c_str()));
}

}  // namespace
