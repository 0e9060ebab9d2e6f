/*
 * Tests fmt_narrow and fmt_wide, printf-like formatters into char and char16_t buffers, together
 * with their pool forms. Each table row wraps one call in a lambda, and check_case runs it without
 * a buffer and then at every capacity. So one expected string checks measuring and truncation
 * together. The tables cover integers with flags, widths and size prefixes, malformed conversions,
 * text and characters converted between encodings, UUIDs, dates and the %n count. Further tests
 * cover huge widths and the pool forms on either side of their stack buffer.
 */
#include "base/format.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdarg>
#include <cstdint>
#include <string>
#include <vector>

namespace {

// Every case is checked whole, measured without a buffer, and formatted into
// every capacity from 1 to one past its length: each time the return value
// is the full length, the text is the expected prefix, and the unit after
// the capacity is untouched.
template <class Unit>
struct format_case {
  // The call's source text, printed when a case fails.
  const char* call;
  // Formats into buf with capacity cap and returns the full length, however much fit.
  size_t (*produce)(Unit* buf, size_t cap);
  const Unit* expected;
};

// Makes gtest show a failing case by its call text instead of its raw bytes.
template <class Unit>
void PrintTo(const format_case<Unit>& c, std::ostream* os) {
  *os << c.call;
}

template <class Unit>
void check_case(const format_case<Unit>& c) {
  const std::basic_string<Unit> expected(c.expected);
  const size_t len = expected.size();
  EXPECT_EQ(c.produce(nullptr, 0), len);
  // Capacities run from 1 to len + 1, so only the last pass fits the whole text. For "07" (len 2),
  // the capacities 1, 2 and 3 expect "", "0" and "07".
  for (size_t cap = 1; cap <= len + 1; ++cap) {
    // One extra '#' past the capacity shows whether the formatter wrote beyond it.
    std::vector<Unit> buf(cap + 1, Unit('#'));
    ASSERT_EQ(c.produce(buf.data(), cap), len) << "capacity " << cap;
    ASSERT_TRUE(std::basic_string<Unit>(buf.data()) == expected.substr(0, cap - 1)) << "capacity " << cap;
    ASSERT_EQ(buf[cap], Unit('#')) << "capacity " << cap;
  }
}

// #__VA_ARGS__ turns the argument list into the case's call text. The lambda captures nothing, so
// it converts to the plain function pointer that produce holds.
#define NARROW(expected, ...) \
  format_case<char> { #__VA_ARGS__, [](char* b, size_t c) { return fmt_narrow(b, c, __VA_ARGS__); }, expected }
#define WIDE(expected, ...) \
  format_case<char16_t> { #__VA_ARGS__, [](char16_t* b, size_t c) { return fmt_wide(b, c, __VA_ARGS__); }, expected }

// %R and %r print these bytes with the first three groups byte-reversed, as the expected
// "33221100-5544-7766" shows.
const unsigned char kUuid[16] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77,
                                 0x88, 0x99, 0xAA, 0xBB, 0xCC, 0xDD, 0xEE, 0xFF};
// The Unix epoch counted in 100 ns units since 1601-01-01, as the first %T case confirms.
constexpr uint64_t kUnixEpochUnits = 116444736000000000ull;

// Worked example: %hd of 0x18000 keeps the low 16 bits 0x8000, read signed as -32768, and %hu of
// -1 keeps 0xFFFF, which is 65535.
const format_case<char> kNumbers[] = {
    NARROW("0001F", "%05X", 0x1F),
    NARROW("FFFFFFFFFFFFFFFF", "%I64X", ~0ull),
    NARROW("FFFFFFFFFFFFFFFF", "%P", ~0ull),
    NARROW("ff", "%p", 255ull),
    NARROW("-1", "%I64d", -1ll),
    NARROW("4294967295", "%u", 0xFFFFFFFFu),
    NARROW("ab", "%02hx", 0xAB),
    NARROW("07", "%02X", 7),
    NARROW("0x0", "%#x", 0),
    NARROW("0", "%.0d", 0),
    NARROW("1 -2 3", "%d %i %u", 1, -2, 3),
    NARROW("-2147483648", "%d", INT_MIN),
    NARROW("-9223372036854775808", "%lld", LLONG_MIN),
    NARROW("18446744073709551615", "%I64u", ~0ull),
    NARROW("1777777777777777777777", "%llo", ~0ull),
    NARROW("123456789", "%Llx", 0x123456789ull),
    NARROW("ffffffff", "%lx", 0xFFFFFFFFu),
    NARROW("89abcdef", "%I32x", 0x89ABCDEFu),
    // 8- and 16-bit sizes read an int and keep its low bits.
    NARROW("-32768 65535", "%hd %hu", 0x18000, -1),
    NARROW("-1 255 2345", "%I8d %I8u %I16x", 0x1FF, 0x1FF, 0x12345),
    NARROW("+5 -5  5 5", "%+d %+d % d %+u", 5, -5, 5, 5),
    NARROW("[   42][42   ][-0042]", "[%5d][%-5d][%05d]", 42, 42, -42),
    NARROW("[00042]", "[%-05d]", 42),  // the zero flag wins over "-"
    NARROW("[00042][  -00042]", "[%.5d][%8.5d]", 42, -42),
    NARROW("[0000001f]", "[%08.4x]", 0x1F),
    NARROW("010 00 0XFF", "%#o %#o %#X", 8, 0, 255),
    NARROW("[      0xff][0x000000ff][0xff]", "[%#10x][%#010x][%#p]", 255, 255, 255ull),
    NARROW("[ff]", "[%+p]", 255ull),
    NARROW("[    42][7   |][7][007][7]", "[%*d][%-*d|][%*d][%.*d][%.*d]", 6, 42, 4, 7, -4, 7, 3, 7, -1, 7),
};

// Unknown conversions such as %q and %k print nothing and take no argument. A format that ends
// inside a conversion drops it. In "%I7d%d", "%I" ends at 7, so "7d" prints as text and %d then
// takes the 5.
const format_case<char> kStructure[] = {
    NARROW("", "%s", static_cast<const char*>(nullptr)),
    NARROW("100%", "100%%"),
    NARROW("ab", "a%qb"),
    NARROW("ab", "a%-5.3kb"),
    NARROW("7d5", "%I7d%d", 5),  // "I" without a size ends the conversion
    NARROW("x", "%Ix"),
    NARROW("abc", "abc%"),
    NARROW("ab", "ab%-5"),
    NARROW("ab", "ab%I"),
    NARROW("ab", "ab%I64"),
    NARROW("ab", "ab%.*", 3),
};

// In the narrow form, %S and %ls take UTF-16 and write UTF-8. Width and precision count
// characters, not bytes: [%3S] of é adds two spaces although é takes two bytes.
const format_case<char> kText[] = {
    NARROW("[   ab][ab   ][ab]", "[%5s][%-5s][%.2s]", "ab", "ab", "abc"),
    NARROW("[   ab][]", "[%5.2s][%.0s]", "abcdef", "abc"),
    NARROW("[\xC3\xA9]", "[%.1s]", "\xC3\xA9z"),  // the precision counts characters
    NARROW("h\xF0\x9F\x98\x80", "%S", u"h\U0001F600"),
    NARROW("[  \xC3\xA9]", "[%3S]", u"\u00E9"),
    NARROW("xy", "%hs%I8s", "x", "y"),
    NARROW("\xE2\x82\xAC\xE2\x82\xAC", "%ls%I16s", u"\u20AC", u"\u20AC"),
    NARROW("\xFF", "%s", "\x80"),  // a stray byte decodes to the error value
    NARROW("A|  x|x  |", "%c|%3c|%-3c|", 'A', 'x', 'x'),
    NARROW("\xE2\x82\xAC\xE2\x82\xAC\xE2\x82\xAC", "%C%w%lc", 0x20AC, 0x20AC, 0x20AC),
    NARROW("\xEF\x98\x80", "%C", 0x1F600),  // a 16-bit character keeps its low 16 bits
    NARROW("x", "%hc", 0x178),
    NARROW("33221100-5544-7766-8899-AABBCCDDEEFF", "%R", kUuid),
    NARROW("[33221100-5544-7766-8899-aabbccddeeff  ]", "[%-38r]", kUuid),
    NARROW("", "%r", static_cast<const unsigned char*>(nullptr)),
};

// %T takes unsigned 100 ns units since 1601 and prints milliseconds, while %t takes signed seconds
// since 1970 without them. Years past 9999 print modulo 10000, which is why ~0ull shows year 0056.
const format_case<char> kDates[] = {
    NARROW("1970-01-01 00:00:00.000", "%T", kUnixEpochUnits),
    NARROW("1601-01-01 00:00:00.000", "%T", 0ull),
    NARROW("1970-01-01 00:00:00", "%t", 0ll),
    NARROW("2000-02-29 12:34:56.789", "%T", 125963012967890000ull),
    NARROW("1900-02-28 23:59:59.999", "%T", 94405823999999999ull),
    NARROW("2100-03-01 00:00:00.000", "%T", 157520160000000000ull),
    NARROW("9999-12-31 23:59:59.999", "%T", 2650467743999990000ull),
    NARROW("0000-01-01 00:00:00.000", "%T", 2650467744000000000ull),
    NARROW("0056-05-28 05:36:10.955", "%T", ~0ull),
    NARROW("0000-01-01 00:00:00", "%I64t", 253402300800ll),
    // 32-bit sizes read 32 bits and sign-extend them.
    NARROW("1969-12-31 23:59:59", "%lt", -1),
    NARROW("1901-12-13 20:45:52", "%I32t", INT_MIN),
    NARROW("2038-01-19 03:14:08", "%t", 0x80000000ll),
    NARROW("[  1970-01-01 00:00:00][1970]", "[%21t][%.4t]", 0ll, 0ll),
};

// The wide form swaps the defaults: %s and %c take char16_t, while %hs, %S and %C take narrow
// text. An emoji counts as one character for width and precision but takes two units.
const format_case<char16_t> kWide[] = {
    WIDE(u"h\u00E9\U0001F600", u"%hs", "h\xC3\xA9\xF0\x9F\x98\x80"),
    WIDE(u"h\U0001F600", u"%s", u"h\U0001F600"),
    WIDE(u"ab", u"%S%I8s", "a", "b"),
    WIDE(u"[\U0001F600][  \U0001F600]", u"[%.1s][%3s]", u"\U0001F600x", u"\U0001F600"),
    WIDE(u"\u00E9\u00E9\u20AC\u20AC", u"%C%hc%c%w", 0x1E9, 0xE9, 0x20AC, 0x20AC),
    WIDE(u"[  -42][0x00ff]", u"[%5d][%#06x]", -42, 255),
    WIDE(u"33221100-5544-7766-8899-aabbccddeeff", u"%r", kUuid),
    WIDE(u"1970-01-01 00:00:00.000", u"%T", kUnixEpochUnits),
    WIDE(u"a\U0001F600%b", u"a\U0001F600%%%zb"),
    WIDE(u"ab1", u"ab%I1"),
};

class NarrowFormat : public testing::TestWithParam<format_case<char>> {};
TEST_P(NarrowFormat, WritesMeasuresAndTruncates) { check_case(GetParam()); }
// Each instantiation runs every row of its table through check_case.
INSTANTIATE_TEST_SUITE_P(Numbers, NarrowFormat, testing::ValuesIn(kNumbers));
INSTANTIATE_TEST_SUITE_P(Structure, NarrowFormat, testing::ValuesIn(kStructure));
INSTANTIATE_TEST_SUITE_P(Text, NarrowFormat, testing::ValuesIn(kText));
INSTANTIATE_TEST_SUITE_P(Dates, NarrowFormat, testing::ValuesIn(kDates));

class WideFormat : public testing::TestWithParam<format_case<char16_t>> {};
TEST_P(WideFormat, WritesMeasuresAndTruncates) { check_case(GetParam()); }
INSTANTIATE_TEST_SUITE_P(All, WideFormat, testing::ValuesIn(kWide));

TEST(FormatBuffer, TruncatedNumberKeepsFullLength) {
  char buf[4] = {'#', '#', '#', '#'};
  // 12345 needs five units; the four-unit buffer holds three digits and the terminator.
  EXPECT_EQ(fmt_narrow(buf, sizeof buf, "%d", 12345), 5u);
  EXPECT_STREQ(buf, "123");
}

TEST(FormatBuffer, NullFormatAndZeroCapacity) {
  char buf[4] = {'#', '#', '#', '#'};
  // A null format yields empty output and still writes the terminator.
  EXPECT_EQ(fmt_narrow(buf, sizeof buf, nullptr), 0u);
  EXPECT_EQ(buf[0], '\0');
  buf[0] = '#';
  EXPECT_EQ(fmt_narrow(buf, 0, "abc"), 3u);
  EXPECT_EQ(buf[0], '#');  // capacity 0 only measures
  char16_t wide[2] = {u'#', u'#'};
  EXPECT_EQ(fmt_wide(wide, 2, nullptr), 0u);
  EXPECT_EQ(wide[0], u'\0');
}

TEST(FormatBuffer, HugeWidthIsMeasuredWithoutWriting) {
  char buf[8];
  // The first conversion pads 1 to 2147483647 units, but only the seven spaces that fit are
  // written. The total adds 1 for "|" and 5 for the padded %*s.
  EXPECT_EQ(fmt_narrow(buf, sizeof buf, "%2147483647d|%*s", 1, 5, "x"), 2147483647u + 1 + 5);
  EXPECT_STREQ(buf, "       ");
  // Width digits beyond the largest int stop growing there.
  EXPECT_EQ(fmt_narrow(nullptr, 0, "%99999999999d", 1), 2147483647u);
}

TEST(FormatCount, StoresUnitsSoFarInTheSelectedSize) {
  int8_t n8 = 0;
  int16_t n16 = 0;
  int32_t n32 = 0;
  int64_t n64 = 0;
  char buf[3];
  // The count is of the whole output, not of what fit into the buffer.
  EXPECT_EQ(fmt_narrow(buf, sizeof buf, "ab%I8n%300d%hn%ln\xC3\xA9%n", &n8, 1, &n16, &n32, &n64), 304u);
  EXPECT_EQ(n8, 2);
  EXPECT_EQ(n16, 302);
  EXPECT_EQ(n32, 302);
  EXPECT_EQ(n64, 304);
  EXPECT_STREQ(buf, "ab");
  // A null %n pointer makes the call format to nothing.
  EXPECT_EQ(fmt_narrow(nullptr, 0, "%I8n", static_cast<int8_t*>(nullptr)), 0u);
  char16_t wide[8];
  // Counts are in units, and the emoji is a surrogate pair, so the count is 2.
  EXPECT_EQ(fmt_wide(wide, 8, u"\U0001F600%I64n", &n64), 2u);
  EXPECT_EQ(n64, 2);
  EXPECT_EQ(fmt_narrow(buf, sizeof buf, "%300d%I8n", 1, &n8), 300u);
  // Storing 300 in eight bits keeps only its low byte.
  EXPECT_EQ(n8, int8_t(300));
}

// The pool forms: below 100 units the stack pass is copied, from 100 units on
// the text is formatted again into the allocation, so the argument list must
// be read from the start twice.
char* narrow_via_list(malloc_i* mp, const char* format, ...) {
  va_list args;
  va_start(args, format);
  char* text = mp_vfmt_narrow(mp, format, args);
  va_end(args);
  return text;
}

char16_t* wide_via_list(malloc_i* mp, const char16_t* format, ...) {
  va_list args;
  va_start(args, format);
  char16_t* text = mp_vfmt_wide(mp, format, args);
  va_end(args);
  return text;
}

class PoolFormat : public testing::TestWithParam<int> {};

TEST_P(PoolFormat, MatchesTheBufferFormAtEveryLength) {
  const int pad = GetParam();  // the results below are pad + 2 units long
  std::string narrow(size_t(pad + 2), 'x');
  // The buffer form writes the reference text straight into the string; size + 1 covers the
  // terminator.
  fmt_narrow(narrow.data(), narrow.size() + 1, "%*s%d", pad + 1, "a", 7);
  kv_mp_c mp;
  const char* direct = mp_fmt_narrow(&mp, "%*s%d", pad + 1, "a", 7);
  const char* listed = narrow_via_list(&mp, "%*s%d", pad + 1, "a", 7);
  ASSERT_TRUE(direct && listed);
  EXPECT_EQ(direct, narrow);
  EXPECT_EQ(listed, narrow);

  std::u16string wide(size_t(pad + 2), u'x');
  fmt_wide(wide.data(), wide.size() + 1, u"%*s%d", pad + 1, u"a", 7);
  const char16_t* wdirect = mp_fmt_wide(&mp, u"%*s%d", pad + 1, u"a", 7);
  const char16_t* wlisted = wide_via_list(&mp, u"%*s%d", pad + 1, u"a", 7);
  ASSERT_TRUE(wdirect && wlisted);
  EXPECT_TRUE(wdirect == wide);
  EXPECT_TRUE(wlisted == wide);
  EXPECT_EQ(mp.failure_count(), 0u);
}

// Pads 0, 97, 98, 99 and 148 give results of 2, 99, 100, 101 and 150 units, on both sides of the
// 100-unit point.
INSTANTIATE_TEST_SUITE_P(AroundTheStackBuffer, PoolFormat, testing::Values(0, 97, 98, 99, 148));

// Fails every request and remembers the sizes asked for.
class failing_alloc_c : public malloc_i {
 public:
  void* alloc(size_t size) override {
    sizes.push_back(size);
    return nullptr;
  }
  std::vector<size_t> sizes;
};

TEST(PoolFormatFailure, AllocationFailureGivesNull) {
  failing_alloc_c none;
  EXPECT_EQ(mp_fmt_narrow(&none, "%s", "abc"), nullptr);
  EXPECT_EQ(mp_fmt_wide(&none, u"%150d", 1), nullptr);
  // Worked sizes: "abc" asks for 4 bytes, the text plus its terminator. %150d asks for 150 units
  // plus a terminator, at two bytes per unit.
  EXPECT_EQ(none.sizes, (std::vector<size_t>{4, 151 * sizeof(char16_t)}));
}

}  // namespace
