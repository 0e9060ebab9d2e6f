/*
 * Tests the UTF-8 and UTF-16 converters in base/str.h. The buffer forms return the full length
 * needed, yet write only whole characters within the capacity. On top of them sit pool forms,
 * bounded duplicates and conversions of whole arrays. Malformed UTF-8 becomes U+FFFF for each bad
 * sequence or byte, and a lone surrogate in UTF-16 becomes the byte 0xFF. A counting allocator
 * that always fails shows that each pool function tries one allocation and returns null.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/pool.h"
#include "base/str.h"

namespace {

// Two passes: a call with no buffer measures the result in units, then the result is written into
// a string of that size. Passing size + 1 lets the terminator land on the string's own trailing
// null.
std::u16string to_wide(const std::string& s, size_t max = SIZE_MAX) {
  std::u16string out(utf8_to_utf16(nullptr, 0, s.c_str(), max), u'#');
  utf8_to_utf16(out.data(), out.size() + 1, s.c_str(), max);
  return out;
}

// The same two passes in the other direction, measured in bytes.
std::string to_narrow(const std::u16string& s, size_t max = SIZE_MAX) {
  std::string out(utf16_to_utf8(nullptr, 0, s.c_str(), max), '#');
  utf16_to_utf8(out.data(), out.size() + 1, s.c_str(), max);
  return out;
}

// Fails every request but counts them, so a test can check how many allocations were tried.
struct failing_alloc : malloc_i {
  void* alloc(size_t) override {
    ++calls;
    return nullptr;
  }
  int calls = 0;
};

TEST(Convert, NarrowToWideIsLenientAboutMalformedInput) {
  struct {
    const char* label;
    std::string in;
    size_t max;
    std::u16string want;
  } cases[] = {
      {"U+10FFFF", "\xf4\x8f\xbf\xbf", SIZE_MAX, u"\xdbff\xdfff"},
      {"lone 0xFF", "\xff", SIZE_MAX, u"\xffff"},
      {"two bytes", "\xc3\xa9", SIZE_MAX, u"\u00e9"},
      {"truncated", "\xe2\x82", SIZE_MAX, u"\xffff\xffff"},
      {"truncated before ASCII", "\xe2\x82" "a", SIZE_MAX, u"\xffff\xffff" u"a"},
      {"stray continuation", "a\x80" "b", SIZE_MAX, u"a\xffff" u"b"},
      {"overlong slash and backslash", "\xc0\xaf" "\xc1\x9c" "\xe0\x80\xaf", SIZE_MAX, u"\xffff\xffff\xffff"},
      {"overlong zero", "a\xc0\x80" "b\xe0\x80\x80" "c", SIZE_MAX, u"a\xffff" u"b\xffff" u"c"},
      {"encoded surrogate", "\xed\xa0\x80", SIZE_MAX, u"\xd800"},
      {"beyond U+10FFFF", "\xf7\xbf\xbf\xbf", SIZE_MAX, u"\xffff"},
      {"bound inside a character", "A\xc3\xa9", 2, u"A\xffff"},
      {"bound after a character", "A\xc3\xa9" "B", 3, u"A\u00e9"},
      {"bound zero", "abc", 0, u""},
  };
  // Worked examples: "\xe2\x82" is a cut-off three-byte sequence, and each of its bytes becomes
  // U+FFFF. With a bound of 2, "A\xc3\xa9" keeps only the lead byte of the second character, which
  // alone decodes to U+FFFF. An encoded surrogate passes through as the unit 0xD800.
  for (const auto& c : cases) EXPECT_EQ(to_wide(c.in, c.max), c.want) << c.label;
}

TEST(Convert, WideToNarrowTurnsLoneSurrogatesIntoTheErrorByte) {
  struct {
    const char* label;
    std::u16string in;
    size_t max;
    std::string want;
  } cases[] = {
      {"pair", u"\xdbff\xdfff", SIZE_MAX, "\xf4\x8f\xbf\xbf"},
      {"U+FFFF", u"\xffff", SIZE_MAX, "\xef\xbf\xbf"},
      {"lone high", u"\xd800" u"a", SIZE_MAX, "\xff" "a"},
      {"lone low", u"\xdc00", SIZE_MAX, "\xff"},
      {"swapped pair", u"\xdc00\xd800", SIZE_MAX, "\xff\xff"},
      {"bound inside a pair", u"\xd83d\xde00", 1, "\xff"},
      {"mixed", u"a\u00e9\u20ac\U0001F600", SIZE_MAX, "a\xc3\xa9\xe2\x82\xac\xf0\x9f\x98\x80"},
  };
  // For "lone high", 0xD800 is followed by "a", which is no low surrogate, so 0xD800 becomes 0xFF
  // and "a" is kept. A bound of 1 inside a pair reads only the high half.
  for (const auto& c : cases) EXPECT_EQ(to_narrow(c.in, c.max), c.want) << c.label;
}

TEST(Convert, BufferConversionsWriteWholeCharactersWithinTheCapacity) {
  // "a" + U+00E9 needs 3 bytes; "a" + U+1F600 needs 3 units.
  struct {
    size_t cap;
    std::string narrow;
    std::u16string wide;
  } cases[] = {{5, "a\xc3\xa9", u"a\U0001F600"},
               {4, "a\xc3\xa9", u"a\U0001F600"},
               {3, "a", u"a"},
               {2, "a", u"a"},
               {1, "", u""}};
  for (const auto& c : cases) {
    char out[6];
    std::string(6, '#').copy(out, 6);
    // The return is always the full 3 bytes. The é needs two bytes plus the terminator, so
    // capacity 4 holds everything, while 3 and 2 hold only "a".
    EXPECT_EQ(utf16_to_utf8(out, c.cap, u"a\u00e9"), 3u);
    EXPECT_EQ(std::string(out), c.narrow) << c.cap;
    EXPECT_EQ(out[c.cap], '#') << "wrote past the capacity " << c.cap;

    char16_t wout[6] = {u'#', u'#', u'#', u'#', u'#', u'#'};
    // The emoji is a surrogate pair, and both units must fit with the terminator. Capacity 4 holds
    // all of it, while 3 and 2 hold only "a".
    EXPECT_EQ(utf8_to_utf16(wout, c.cap, "a\xf0\x9f\x98\x80"), 3u);
    EXPECT_EQ(std::u16string(wout), c.wide) << c.cap;
    EXPECT_EQ(wout[c.cap], u'#') << "wrote past the capacity " << c.cap;
  }
  char untouched = '#';
  // Capacity 0 only measures and leaves the buffer untouched. A null source counts as empty.
  EXPECT_EQ(utf16_to_utf8(&untouched, 0, u"abc"), 3u);
  EXPECT_EQ(untouched, '#');
  EXPECT_EQ(utf16_to_utf8(nullptr, 0, nullptr), 0u);
}

TEST(Convert, PoolConversionsAgreeOnBothSidesOfTheStackBuffer) {
  // Three units, seven bytes: "a", U+00E9 and U+1F600 (a pair).
  const std::u16string unit = u"a\u00e9\U0001F600";
  const std::string narrow_unit = "a\xc3\xa9\xf0\x9f\x98\x80";
  kv_mp_c mp;
  for (int repeats : {1, 14, 15, 50}) {  // 7, 98, 105 and 350 bytes
    std::u16string wide;
    std::string narrow;
    for (int i = 0; i < repeats; ++i) wide += unit, narrow += narrow_unit;
    const char* n = mp_wide_to_narrow(&mp, wide.c_str());
    ASSERT_NE(n, nullptr);
    EXPECT_EQ(std::string(n), narrow) << repeats;
    const char16_t* w = mp_narrow_to_wide(&mp, narrow.c_str());
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(std::u16string(w), wide) << repeats;
  }
  // Results of exactly 99 and 100 units, the last ones that fit the stack
  // buffer with and without the terminator.
  for (size_t len : {99u, 100u, 101u}) {
    const std::string text(len, 'x');
    EXPECT_EQ(std::u16string(mp_narrow_to_wide(&mp, text.c_str())), std::u16string(len, u'x'));
    EXPECT_EQ(std::string(mp_wide_to_narrow(&mp, std::u16string(len, u'x').c_str())), text);
  }
  // The bound counts source units: 3 keeps "abc".
  EXPECT_STREQ(mp_wide_to_narrow(&mp, u"abcdef", 3), "abc");
  EXPECT_EQ(std::u16string(mp_narrow_to_wide(&mp, nullptr)), u"");
  // The pool reports no failures across all the conversions above.
  EXPECT_EQ(mp.failure_count(), 0u);
}

TEST(Convert, DuplicatesAreBoundedAndReadNullAsEmpty) {
  kv_mp_c mp;
  // The bound counts units and a null source reads as empty, for narrow and wide alike.
  EXPECT_STREQ(mp_dup(&mp, "abcdef", 4), "abcd");
  EXPECT_STREQ(mp_dup(&mp, "abc"), "abc");
  EXPECT_STREQ(mp_dup(&mp, nullptr), "");
  EXPECT_EQ(std::u16string(mp_wdup(&mp, u"wide", 2)), u"wi");
  EXPECT_EQ(std::u16string(mp_wdup(&mp, nullptr)), u"");
}

TEST(Convert, ArraysConvertIntoOneBlock) {
  kv_mp_c mp;
  const char16_t* wide[] = {u"one", u"tw\u00f6", u"", u"\U0001F600", nullptr};
  char** narrow = mp_array_to_narrow(&mp, wide);
  ASSERT_NE(narrow, nullptr);
  // Four strings and a null terminator make five pointers, and the text starts right after them.
  EXPECT_EQ(narrow[0], reinterpret_cast<char*>(narrow + 5));  // strings right after the pointers
  EXPECT_STREQ(narrow[0], "one");
  EXPECT_STREQ(narrow[1], "tw\xc3\xb6");
  // The strings lie back to back: "tw" plus ö is 4 bytes, plus a terminator, so the next string
  // starts 5 bytes on.
  EXPECT_EQ(narrow[2], narrow[1] + 5);
  EXPECT_STREQ(narrow[2], "");
  EXPECT_STREQ(narrow[3], "\xf0\x9f\x98\x80");
  EXPECT_EQ(narrow[4], nullptr);

  char16_t** back = mp_array_to_wide(&mp, narrow);
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back[0], reinterpret_cast<char16_t*>(back + 5));
  for (int i = 0; i < 4; ++i) EXPECT_EQ(std::u16string(back[i]), wide[i]) << i;
  EXPECT_EQ(back[4], nullptr);

  // A null array still gives an array holding just the null terminator.
  char** empty = mp_array_to_narrow(&mp, nullptr);
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty[0], nullptr);
}

TEST(Convert, AllocationFailureGivesNull) {
  failing_alloc fail;
  const char16_t* wide[] = {u"a", nullptr};
  const char* narrow[] = {"a", nullptr};
  EXPECT_EQ(mp_dup(&fail, "a"), nullptr);
  EXPECT_EQ(mp_wdup(&fail, u"a"), nullptr);
  EXPECT_EQ(mp_wide_to_narrow(&fail, u"a"), nullptr);
  EXPECT_EQ(mp_narrow_to_wide(&fail, "a"), nullptr);
  EXPECT_EQ(mp_array_to_narrow(&fail, wide), nullptr);
  EXPECT_EQ(mp_array_to_wide(&fail, narrow), nullptr);
  // Six functions, six attempts: each tries once and returns null without retrying.
  EXPECT_EQ(fail.calls, 6);
}

}  // namespace
