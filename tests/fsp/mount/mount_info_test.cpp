// The mount information record, parsed from crafted answers: whole ones,
// ones cut short by their length or by the buffer, and ones too short to
// hold the numbers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/errors.h"
#include "fsp/mount/mount_info.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// The whole literal, its NUL characters included.
template <size_t N>
std::string bytes_text(const char (&s)[N]) {
  // N - 1 drops only the literal's own terminator, so embedded NULs stay: "a\0b\0" has N = 5 and
  // gives a four-byte string.
  return std::string(s, N - 1);
}

void put32(bytes_t& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A record with the numbers 1 to 4, the byte 0x5A and the texts, its length
// field set to the bytes it has unless length is given.
bytes_t record(const std::string& texts, int64_t length = -1) {
  bytes_t b(kZrlMountInfoFixed, 0);
  // The numbers 1 to 4 land at offsets 8, 16, 20 and 24; offset 12 is skipped and stays zero.
  for (uint32_t i = 0; i < 4; ++i) put32(b, i == 0 ? 8 : 12 + 4 * i, i + 1);
  b[28] = 0x5A;
  b.insert(b.end(), texts.begin(), texts.end());
  // The length goes to offset 0 only after the texts are appended, so by default it counts the
  // whole record.
  put32(b, 0, length < 0 ? static_cast<uint32_t>(b.size()) : static_cast<uint32_t>(length));
  return b;
}

std::vector<std::string> texts_of(const zrl_mount_info_t& info) {
  std::vector<std::string> t;
  // A null text shows as "(null)". No expectation contains that, so each comparison also checks
  // that all eight texts were set.
  for (const char* s : info.texts) t.push_back(s ? s : "(null)");
  return t;
}

TEST(MountInfo, NumbersByteAndTexts) {
  // The fifth text is empty ("\0\0"), and it must still take its own slot rather than be skipped.
  const bytes_t r = record(bytes_text("one\0two\0M:\\mnt\0four\0\0six\0seven\0eight\0"));
  zrl_mount_info_t info;
  ASSERT_EQ(zrl_parse_mount_info(r.data(), r.size(), &info), 0u);
  EXPECT_EQ(info.numbers[0], 1u);
  EXPECT_EQ(info.numbers[1], 2u);
  EXPECT_EQ(info.numbers[2], 3u);
  EXPECT_EQ(info.numbers[3], 4u);
  EXPECT_EQ(info.byte, 0x5A);
  EXPECT_EQ(texts_of(info), (std::vector<std::string>{"one", "two", "M:\\mnt", "four", "", "six",
                                                      "seven", "eight"}));
  EXPECT_STREQ(zrl_mount_directory(&info), "M:\\mnt");
}

// The texts begin at kZrlMountInfoFixed. The 64 + 6 case puts that at 64, so its length keeps
// "abc\0de". A text stops at its NUL, at the length field, or at the buffer's end, whichever comes
// first. A length beyond the buffer is cut to the buffer.
TEST(MountInfo, TextsBoundedByLengthAndBuffer) {
  struct text_case_t {
    const char* what;
    bytes_t data;
    std::vector<std::string> texts;
  } cases[] = {
      {"no texts", record(""), {"", "", "", "", "", "", "", ""}},
      {"fewer than eight", record(bytes_text("a\0b\0")), {"a", "b", "", "", "", "", "", ""}},
      {"last text without its terminator",
       record(bytes_text("a\0bc")),
       {"a", "bc", "", "", "", "", "", ""}},
      {"length ends inside a text",
       record(bytes_text("abc\0defg\0hij\0"), 64 + 6),
       {"abc", "de", "", "", "", "", "", ""}},
      {"a ninth text is ignored",
       record(bytes_text("1\0002\0003\0004\0005\0006\0007\0008\0009\0")),
       {"1", "2", "3", "4", "5", "6", "7", "8"}},
      {"length field beyond the buffer",
       record(bytes_text("abc\0de"), 0x10000),
       {"abc", "de", "", "", "", "", "", ""}},
      {"length between the numbers and the texts",
       record(bytes_text("abc\0"), 40),
       {"", "", "", "", "", "", "", ""}},
  };
  for (const text_case_t& c : cases) {
    zrl_mount_info_t info;
    // Every cut-short case still parses successfully, and the byte at offset 28 is read in each
    // one.
    ASSERT_EQ(zrl_parse_mount_info(c.data.data(), c.data.size(), &info), 0u) << c.what;
    EXPECT_EQ(texts_of(info), c.texts) << c.what;
    EXPECT_EQ(info.byte, 0x5A) << c.what;
  }
}

// Each case stops at or before offset 28, by the buffer's size or by the length field. So none
// holds the byte, and all must fail with bad_format rather than read past the data.
TEST(MountInfo, TooShortForTheNumbers) {
  const bytes_t full = record("x");
  struct short_case_t {
    const char* what;
    bytes_t data;
  } cases[] = {
      {"empty", {}},
      {"length field only", bytes_t(full.begin(), full.begin() + 4)},
      {"cut before the byte", bytes_t(full.begin(), full.begin() + 28)},
      {"length field too small", record("x", 28)},
      {"length field zero", record("x", 0)},
  };
  for (const short_case_t& c : cases) {
    zrl_mount_info_t info;
    EXPECT_EQ(zrl_parse_mount_info(c.data.data(), c.data.size(), &info), werr::bad_format)
        << c.what;
  }
}

// When the third text is empty, the directory is taken from the sixth. When the third is present,
// the third is used.
TEST(MountInfo, SixthTextWhenTheThirdIsEmptyAndReparsing) {
  zrl_mount_info_t info;
  bytes_t r = record(bytes_text("a\0b\0\0d\0e\0F:\\\0"));
  ASSERT_EQ(zrl_parse_mount_info(r.data(), r.size(), &info), 0u);
  EXPECT_STREQ(zrl_mount_directory(&info), "F:\\");

  r = record(bytes_text("\0\0G:\\\0"));
  // This overwrites the first number in place; the length at offset 0 still counts the whole
  // record.
  put32(r, 8, 77);
  ASSERT_EQ(zrl_parse_mount_info(r.data(), r.size(), &info), 0u);
  EXPECT_EQ(info.numbers[0], 77u);
  EXPECT_STREQ(zrl_mount_directory(&info), "G:\\");
  // The same info is parsed again. Its sixth text must be reset to "" rather than keep "F:\" from
  // the first parse.
  EXPECT_STREQ(info.texts[5], "");
}

}  // namespace
