/*
 * Tests the base64 decoders and the hex encoder from base/str.h. The decode cases show that
 * missing padding, line breaks, stray characters and an early "=" are all accepted. The buffer
 * form is tried at capacities around the 13-byte result. An allocator that always fails checks
 * that the pool form returns null.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/pool.h"
#include "base/str.h"

namespace {

// Decodes through a fresh pool and checks that the three bytes past the reported length are zero.
// Only then does it copy out exactly len bytes.
std::string decode(const char* text) {
  kv_mp_c mp;
  size_t len = 99;
  const auto* bytes = static_cast<const char*>(mp_base64_decode(&mp, text, &len));
  EXPECT_NE(bytes, nullptr);
  if (!bytes) return "<null>";
  // The allocation has three bytes to spare, zeroed.
  EXPECT_EQ(std::string(bytes + len, 3), std::string(3, '\0'));
  return std::string(bytes, len);
}

// Worked example for "T=WFu": the "=" drops T's bits, so W, F and u (22, 5, 46) give the bits
// 010110 000101 101110. Their first 16 bits are 0x58 and 0x5B, and the last two bits make no byte.
TEST(Base64, DecodesPaddingLineBreaksAndStrayCharacters) {
  struct {
    const char* text;
    std::string want;
  } cases[] = {
      {"", ""},
      {nullptr, ""},
      {"TWFu", "Man"},
      {"TWE=", "Ma"},
      {"TQ==", "M"},
      {"TWE", "Ma"},  // no padding: the end closes the group
      {"TQ", "M"},
      {"T", ""},      // six bits make no byte
      {"TWFu\r\nTWFu\n", "ManMan"},
      {" T W\tF u ", "Man"},
      {"TQ==TWFu", "MMan"},  // "=" closes a group and decoding goes on
      {"TWE=TQ", "MaM"},
      {"T=WFu", "\x58\x5b"},  // "=" after one character drops its bits
      {"-_*#TWFu!", "Man"},   // characters outside the alphabet are skipped
      {"+/+/", "\xfb\xff\xbf"},
      {"AAAA", std::string(3, '\0')},
      {"SGVsbG8sIHdvcmxkIQ==", "Hello, world!"},
  };
  for (const auto& c : cases) EXPECT_EQ(decode(c.text), c.want) << (c.text ? c.text : "null");
}

TEST(Base64, BufferDecodingNeverWritesPastTheCapacity) {
  for (size_t cap : {0u, 1u, 5u, 12u, 13u, 20u}) {
    unsigned char out[21];
    std::memset(out, '#', sizeof out);
    // The text decodes to 13 bytes, so a capacity below 13 gets a prefix of that length and any
    // larger one gets all 13.
    const size_t got = base64_decode("SGVsbG8s\nIHdvcmxkIQ==", out, cap);
    EXPECT_EQ(got, cap < 13 ? cap : 13u) << cap;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), got), std::string("Hello, world!").substr(0, got));
    EXPECT_EQ(out[cap], '#') << "wrote past the capacity " << cap;
  }
  // A null output buffer gives zero whatever the capacity.
  EXPECT_EQ(base64_decode("TWFu", nullptr, 10), 0u);
}

TEST(Base64, AllocationFailureGivesNull) {
  struct : malloc_i {
    void* alloc(size_t) override { return nullptr; }
  } fail;
  size_t len = 5;
  EXPECT_EQ(mp_base64_decode(&fail, "TWFu", &len), nullptr);
  // The length is reset to zero on failure, so a caller never sees the starting value.
  EXPECT_EQ(len, 0u);
}

TEST(Hex, EncodesLowercaseTwoDigitsPerByte) {
  kv_mp_c mp;
  const unsigned char bytes[] = {0x00, 0x01, 0x7f, 0x80, 0xab, 0xff};
  EXPECT_STREQ(mp_hex_encode(&mp, bytes, sizeof bytes), "00017f80abff");
  EXPECT_STREQ(mp_hex_encode(&mp, bytes, 0), "");
  EXPECT_STREQ(mp_hex_encode(&mp, nullptr, 0), "");
}

}  // namespace
