/*
 * Tests the C-string helpers in base/str.h for UTF-8 char strings and char16_t strings. Buffer
 * helpers take a capacity that includes the terminator, never write past it, and return the length
 * the whole result would have had, so a result at or above the capacity means the text was cut.
 * Searches and comparisons work by code point, keep malformed bytes distinct and differ in whether
 * they fold only ASCII case or full Unicode case. A null input string is treated as empty, except
 * that the heap duplicators return null for it.
 */
#include "base/str.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// wstr_len counts char16_t units, so the accented letter in the five-letter word counts once;
// str_nlen stops at its bound, giving 4 for a six-letter text.
TEST(StrBuffer, LengthsTreatNullAsEmptyAndStopAtTheBound) {
  EXPECT_EQ(str_len(nullptr), 0u);
  EXPECT_EQ(str_len("abc"), 3u);
  EXPECT_EQ(str_nlen("abcdef", 4), 4u);
  EXPECT_EQ(str_nlen("ab", 4), 2u);
  EXPECT_EQ(wstr_len(u"h\u00e9llo"), 5u);
  EXPECT_EQ(wstr_nlen(u"hello", 2), 2u);
  EXPECT_TRUE(str_is_empty(nullptr));
  EXPECT_TRUE(str_is_empty(""));
  EXPECT_FALSE(str_is_empty(" "));
  EXPECT_TRUE(wstr_is_empty(u""));
  EXPECT_FALSE(wstr_is_empty(u"x"));
}

TEST(StrBuffer, CopyCutsToCapacityAndAlwaysTerminates) {
  struct {
    size_t cap, max;
    const char* src;
    const char* want;
    size_t result;
  } cases[] = {
      {8, SIZE_MAX, "abc", "abc", 3},
      {4, SIZE_MAX, "abc", "abc", 3},  // exactly fits with the terminator
      {3, SIZE_MAX, "abc", "ab", 3},   // one short: cut, result shows it
      {1, SIZE_MAX, "abc", "", 3},
      {8, 2, "abc", "ab", 2},
      {8, SIZE_MAX, nullptr, "", 0},
  };
  for (const auto& c : cases) {
    // One byte more than the largest capacity, 8, and pre-filled with '#' so the check below
    // catches any write at index cap.
    char buf[9];
    std::memset(buf, '#', sizeof buf);
    // max limits how much source is read: with max 2 only "ab" is copied and the result is 2, not
    // 3.
    EXPECT_EQ(str_copy(buf, c.cap, c.src, c.max), c.result) << c.cap << " " << c.max;
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(buf[c.cap], '#') << "wrote past the capacity";
  }
  char untouched = 'x';
  // With capacity 0 nothing is written, not even a terminator, yet the full source length 3 still
  // comes back.
  EXPECT_EQ(str_copy(&untouched, 0, "abc"), 3u);
  EXPECT_EQ(untouched, 'x');
  // A null destination behaves like capacity 0 and still reports the source length.
  EXPECT_EQ(str_copy(nullptr, 5, "abc"), 3u);

  char16_t wbuf[4];
  // Four units plus a terminator need 5 slots; with capacity 4 the last unit is dropped and the
  // result 4 equals the capacity, showing the cut.
  EXPECT_EQ(wstr_copy(wbuf, 4, u"wxyz"), 4u);
  EXPECT_EQ(std::u16string(wbuf), u"wxy");
}

TEST(StrBuffer, AppendAndPrependStayWithinTheCapacity) {
  struct {
    bool prepend;
    const char* held;
    const char* src;
    size_t cap;
    const char* want;
    size_t result;
  } cases[] = {
      {false, "ab", "cd", 8, "abcd", 4},
      {false, "ab", "cdef", 5, "abcd", 6},
      {false, "abcd", "x", 5, "abcd", 5},
      {false, "", nullptr, 5, "", 0},
      {true, "cd", "ab", 8, "abcd", 4},
      {true, "cdef", "ab", 5, "abcd", 6},  // the held text loses its end
      {true, "cd", "abcdef", 5, "abcd", 8},  // the source alone fills it
      {true, "cd", nullptr, 5, "cd", 2},
  };
  // The result is held length plus source length: "ab" + "cdef" gives 6 at capacity 5, keeping
  // "abcd".
  for (const auto& c : cases) {
    char buf[9];
    std::memset(buf, '#', sizeof buf);
    // Copies the held text with its terminator; the '#' bytes beyond it stay as the overrun guard.
    std::memcpy(buf, c.held, std::strlen(c.held) + 1);
    // Prepend puts the source first and keeps as much of the held text as still fits after it.
    const size_t got = c.prepend ? str_prepend(buf, c.cap, c.src) : str_append(buf, c.cap, c.src);
    EXPECT_EQ(got, c.result) << c.held << (c.prepend ? " <- " : " + ") << (c.src ? c.src : "null");
    EXPECT_STREQ(buf, c.want);
    EXPECT_EQ(buf[c.cap], '#') << "wrote past the capacity";
  }
}

TEST(StrBuffer, AppendToABufferWithoutTerminatorCutsItInsteadOfReadingOn) {
  char buf[6] = {'a', 'b', 'c', 'd', 'e', '#'};
  // No terminator lies within capacity 5, so the held text counts as 4 characters: the terminator
  // lands at index 4 over 'e', nothing is appended, and the result is 4 + 2 = 6.
  EXPECT_EQ(str_append(buf, 5, "xy"), 6u);
  EXPECT_STREQ(buf, "abcd");
  EXPECT_EQ(buf[5], '#');
}

TEST(StrBuffer, MoveIsOverlapSafeAndZeroFillsFromNull) {
  char buf[] = "abcdef";
  // Like memmove, an overlapping forward copy of "abc" to offset 2 turns "abcdef" into "ababcf".
  str_move(buf + 2, buf, 3);
  EXPECT_STREQ(buf, "ababcf");
  str_move(buf, buf + 1, 3);
  EXPECT_STREQ(buf, "babbcf");
  // A null source zero-fills the 2 bytes and leaves the rest untouched.
  str_move(buf + 1, nullptr, 2);
  EXPECT_EQ(std::string(buf, 6), std::string("b\0\0bcf", 6));
}

TEST(StrBuffer, WipeZeroesTheWholeString) {
  char secret[] = "hunter2";
  str_wipe(secret);
  // sizeof counts the terminator too, so all 8 bytes must be zero.
  EXPECT_EQ(std::string(secret, sizeof secret), std::string(sizeof secret, '\0'));
  str_wipe(nullptr);
}

TEST(StrBuffer, HeapDuplicatesAreBoundedAndNullForNull) {
  // The bound 3 copies "abc" and adds a terminator; the copy is released with std::free.
  char* d = str_heap_dup("abcdef", 3);
  ASSERT_NE(d, nullptr);
  EXPECT_STREQ(d, "abc");
  std::free(d);
  char16_t* w = wstr_heap_dup(u"wide");
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(std::u16string(w), u"wide");
  std::free(w);
  // Unlike the length helpers, null in gives null out instead of an empty copy.
  EXPECT_EQ(str_heap_dup(nullptr), nullptr);
  EXPECT_EQ(wstr_heap_dup(nullptr), nullptr);
}

TEST(StrSearch, FindCharacterAndSubstringByCodePoints) {
  const char* s = "na\xc3\xafve caf\xc3\xa9 \xf0\x9f\x98\x80!";
  // The character is given as a code point; the pointer returned is to the first byte of its
  // encoding, so offsets count bytes.
  EXPECT_EQ(str_find_char(s, 0xEF), s + 2);
  EXPECT_EQ(str_find_char(s, 0x1F600), s + 13);
  EXPECT_EQ(str_find_char(s, 'z'), nullptr);
  EXPECT_EQ(str_find_char(nullptr, 'a'), nullptr);
  const char16_t* w = u"ab\U0001F600c";
  EXPECT_EQ(wstr_find_char(w, 0x1F600), w + 2);
  EXPECT_EQ(wstr_find_char(w, 'c'), w + 4);

  EXPECT_EQ(str_find(s, "caf\xc3\xa9"), s + 7);
  EXPECT_EQ(str_find(s, "!"), s + 17);
  // An empty or null needle matches at the start of the haystack.
  EXPECT_EQ(str_find(s, ""), s);
  EXPECT_EQ(str_find(s, nullptr), s);
  EXPECT_EQ(str_find(s, "cafe"), nullptr);
  // A needle longer than the haystack never matches.
  EXPECT_EQ(str_find("ab", "abc"), nullptr);
  EXPECT_EQ(str_find(nullptr, "a"), nullptr);
  // An overlong encoding of "A" is not "A".
  const char* overlong = "x\xc1\x81y";
  EXPECT_EQ(str_find(overlong, "Ay"), nullptr);
  // A needle must not match across the start of a multi-byte character.
  EXPECT_EQ(str_find("\xc3\xa9", "\xa9"), nullptr);
}

// Each pair has three expected results, normalised to -1, 0 or 1: exact, ASCII-folded and
// Unicode-folded.
TEST(StrCompare, ComparisonsOrderByCodePointAndFoldAsTheyShould) {
  struct {
    const char* a;
    const char* b;
    int exact, ascii, unicode;
  } cases[] = {
      {"abc", "abc", 0, 0, 0},
      {"abc", "ABC", 1, 0, 0},
      {"ab", "abc", -1, -1, -1},
      {nullptr, "", 0, 0, 0},
      {nullptr, "a", -1, -1, -1},
      {"_", "a", -1, 1, -1},  // "a" folds to "A", which sorts before "_"
      {"\xc5\xb8", "\xc3\xbf", 1, 1, 0},    // U+0178 and U+00FF
      {"\xc2\xb5", "\xce\xbc", -1, -1, 0},  // U+00B5 and U+03BC
      {"\xc3\x89t\xc3\xa9", "\xc3\xa9T\xc3\x89", -1, -1, 0},
      {"\xf0\x90\x90\x80", "\xf0\x90\x90\xa8", -1, -1, 0},  // U+10400 and U+10428
      {"\xef\xbf\xbf", "\xf0\x90\x80\x80", -1, -1, -1},  // U+FFFF before U+10000
      // Different malformed bytes stay different, ordered by their value.
      {"a\xfe", "a\xff", -1, -1, -1},
      {"\xff", "\xff", 0, 0, 0},
  };
  for (const auto& c : cases) {
    const std::string label = std::string(c.a ? c.a : "null") + " vs " + c.b;
    EXPECT_EQ(str_cmp(c.a, c.b), c.exact) << label;
    // Swapping the arguments must negate the exact and Unicode results; the ASCII result is only
    // checked in one order.
    EXPECT_EQ(str_cmp(c.b, c.a), -c.exact) << label;
    EXPECT_EQ(str_icmp_ascii(c.a, c.b), c.ascii) << label;
    EXPECT_EQ(str_icmp_unicode(c.a, c.b), c.unicode) << label;
    EXPECT_EQ(str_icmp_unicode(c.b, c.a), -c.unicode) << label;
  }
}

TEST(StrCompare, WideComparisonsMatchTheNarrowOnes) {
  EXPECT_EQ(wstr_cmp(u"abc", u"abd"), -1);
  EXPECT_EQ(wstr_cmp(u"\uffff", u"\U00010000"), -1);  // by code point, not by unit
  EXPECT_EQ(wstr_cmp(u"\xd800", u"\xdc00"), -1);      // lone surrogates stay apart
  EXPECT_EQ(wstr_icmp_ascii(u"Path\u00c9", u"pATH\u00c9"), 0);
  // ASCII-only folding leaves U+00E9 and U+00C9 apart, and 0xE9 > 0xC9 gives 1.
  EXPECT_EQ(wstr_icmp_ascii(u"\u00e9", u"\u00c9"), 1);
  EXPECT_EQ(wstr_icmp_unicode(u"\u0178", u"\u00ff"), 0);
  EXPECT_EQ(wstr_icmp_unicode(u"\U00010400x", u"\U00010428X"), 0);
  EXPECT_EQ(wstr_icmp_unicode(nullptr, u""), 0);
}

TEST(StrCompare, PrefixComparisonCutsTheFirstTextToTheSecondsLength) {
  EXPECT_EQ(str_icmp_prefix_ascii("TRUE and more", "true"), 0);
  // The shorter first text compares as less; "trux" compares greater because 'x' > 'e'.
  EXPECT_EQ(str_icmp_prefix_ascii("tr", "true"), -1);
  EXPECT_EQ(str_icmp_prefix_ascii("trux", "true"), 1);
  EXPECT_EQ(str_icmp_prefix_ascii("anything", ""), 0);
  // Null reads as empty, which sorts before "a".
  EXPECT_EQ(str_icmp_prefix_ascii(nullptr, "a"), -1);
  EXPECT_EQ(wstr_icmp_prefix_ascii(u".$Media\\x", u".$media"), 0);
  EXPECT_EQ(wstr_icmp_prefix_ascii(u".$medi", u".$media"), -1);
}

TEST(StrEnv, LookupMatchesWholeNamesCaseInsensitively) {
  const char* env[] = {"=C:=C:\\work", "Path=C:\\bin", "PATHEXT=.COM;.EXE", "\xc3\x84PFEL=1",
                       "novalue",      "=",            "EMPTY=",            nullptr};
  struct {
    const char* name;
    const char* want;
  } cases[] = {
      {"PATH", "C:\\bin"},       {"pathext", ".COM;.EXE"}, {"=c:", "C:\\work"},
      {"C:", nullptr},           {"\xc3\xa4pfel", "1"},    {"PAT", nullptr},
      {"novalue", nullptr},      {"empty", ""},            {"", nullptr},
  };
  for (const auto& c : cases) {
    // A name matches only the whole part of an entry before its next '=', ignoring case, including
    // non-ASCII letters: "=c:" finds "=C:=C:\\work" while "C:" and "PAT" find nothing, an entry
    // with no '=' never matches, and "EMPTY=" yields "", not null.
    const char* got = str_env_lookup(env, c.name);
    if (c.want)
      EXPECT_STREQ(got, c.want) << c.name;
    else
      EXPECT_EQ(got, nullptr) << c.name;
  }
  // A null environment finds nothing.
  EXPECT_EQ(str_env_lookup(nullptr, "PATH"), nullptr);

  const char16_t* wenv[] = {u"=D:=D:\\", u"temp=T1", u"TEMP=T2", nullptr};
  EXPECT_EQ(std::u16string(wstr_env_lookup(wenv, u"TEMP")), u"T1");  // the first match wins
  EXPECT_EQ(std::u16string(wstr_env_lookup(wenv, u"=d:")), u"D:\\");
  // No entry is named TMP, so the lookup gives null.
  EXPECT_EQ(wstr_env_lookup(wenv, u"TMP"), nullptr);
}

}  // namespace
