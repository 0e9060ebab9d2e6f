/*
 * Table-driven checks of parse_value, which reads a signed 64-bit value from text and reports,
 * through an optional out-parameter, what kind of text it found: a yes/no style word, or a number
 * flagged as hexadecimal and/or negative. Each row of kCases goes through the parameterised
 * ValueAndKind test twice, once with a kind pointer and once with nullptr, so the value must not
 * depend on whether the kind is asked for. A second test bounds the text by a maximum length and
 * covers a null text.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "base/format.h"

namespace {

using namespace value_kind;

// One row: the input text, the value expected back and the expected kind bits; plain decimal and
// unrecognised text both expect kind 0.
struct value_case {
  const char* text;
  int64_t value;
  uint32_t kind;
};

// Lets googletest name a failing row by its quoted text instead of dumping the struct's bytes.
void PrintTo(const value_case& c, std::ostream* os) { *os << '"' << c.text << '"'; }

const value_case kCases[] = {
    // Words: by first letter, case aside; longer texts that begin with the word match too.
    {" \tYes\r\n", 1, yes_no},
    {"Y", 1, y_n},
    {" n ", 0, y_n},
    {"NO", 0, yes_no},
    {"nope", 0, yes_no},
    {"nah", 0, 0},
    {"off", 0, on_off},
    {"On", 1, on_off},
    {"o", 0, 0},
    {"TRUE", 1, true_false},
    {"t", 1, t_f},
    {"truest", 1, true_false},
    {"tr", 0, 0},
    {"false", 0, true_false},
    {"F", 0, t_f},
    {"disabled", 0, enabled_disabled},
    {"Disable", 0, enable_disable},
    {"d", 0, e_d},
    {"ENABLED", 1, enabled_disabled},
    {"enable", 1, enable_disable},
    {"e", 1, e_d},
    {"enab", 0, 0},
    {"maybe", 0, 0},
    // Numbers.
    {"0x1f", 31, hex},
    {"0X1F", 31, hex},
    {"-12", -12, negative},
    {"+12", 12, 0},
    {"-0x10", -16, hex | negative},
    {"0x", 0, 0},
    {"0xg", 0, 0},
    {"0x7fffffffffffffff", INT64_MAX, hex},
    {"0x10000000000000001", 1, hex},  // overflow wraps
    {"18446744073709551617", 1, 0},
    {"-9223372036854775808", INT64_MIN, negative},
    {"12abc", 12, 0},
    {"1 2", 1, 0},
    {"007", 7, 0},
    {"-", 0, negative},
    // Form feed is not a space, so it is the first character here.
    {"\f1", 0, 0},
    {"1\f", 1, 0},
    {"", 0, 0},
    {" \t\v\r\n", 0, 0},
};

class ParseValue : public testing::TestWithParam<value_case> {};

TEST_P(ParseValue, ValueAndKind) {
  const value_case& c = GetParam();
  // Starts at a value no row expects, so a row expecting 0 proves parse_value wrote the kind
  // rather than leaving it alone.
  uint32_t kind = 0xDEAD;
  EXPECT_EQ(parse_value(c.text, SIZE_MAX, &kind), c.value);
  EXPECT_EQ(kind, c.kind);
  // A null kind pointer must be accepted and must not change the value.
  EXPECT_EQ(parse_value(c.text, SIZE_MAX, nullptr), c.value);
}

INSTANTIATE_TEST_SUITE_P(Table, ParseValue, testing::ValuesIn(kCases));

TEST(ParseValueBounds, MaximumLengthEndsTheText) {
  // The text need not be terminated within the maximum length.
  const char unterminated[] = {'4', '2', '7'};
  uint32_t kind;
  // With a maximum of 2 only '4' and '2' are read, giving 42; the third byte and the absent
  // terminator are never reached.
  EXPECT_EQ(parse_value(unterminated, 2, &kind), 42);
  const struct {
    const char* text;
    size_t max;
    int64_t value;
    uint32_t kind;
  } kCut[] = {
      {"0x1f", 3, 1, hex},  // three characters are enough for hexadecimal
      {"0x1f", 2, 0, 0},
      {"yes", 1, 1, y_n},
      {"enabled", 6, 1, enable_disable},
      {"  7  ", 0, 0, 0},
  };
  // The same kind variable is reused across rows, so each row must overwrite it.
  for (const auto& c : kCut) {
    EXPECT_EQ(parse_value(c.text, c.max, &kind), c.value) << c.text << " " << c.max;
    EXPECT_EQ(kind, c.kind) << c.text << " " << c.max;
  }
  // A null text gives 0 and resets kind to 0 instead of keeping the previous row's bits.
  EXPECT_EQ(parse_value(nullptr, SIZE_MAX, &kind), 0);
  EXPECT_EQ(kind, 0u);
}

}  // namespace
