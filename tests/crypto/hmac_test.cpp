// HMAC against RFC 4231 (SHA-224, SHA-256) and RFC 2202 (SHA-1), including keys
// longer than a block; digests with 128-byte blocks are refused.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hmac.h"
#include "tests/crypto/hex.h"

namespace {

// 262 characters become 131 bytes through unhex, more than a 64-byte SHA-1 or SHA-256 block, so
// HMAC must hash the key first.
const std::string kLongKey = std::string(262, 'a');  // 131 bytes of 0xaa in hex
const std::string kLongData1 = "Test Using Larger Than Block-Size Key - Hash Key First";
const std::string kLongData2 =
    "This is a test using a larger than block-size key and a larger than block-size data. The key needs to be "
    "hashed before being used by the HMAC algorithm.";

// The key is hex text and the data raw bytes; one case gives the expected MAC for both SHA-256 and
// SHA-224.
struct case_t {
  const char* name;
  std::string key_hex;
  std::string data;
  const char* sha256;
  const char* sha224;
};

// The third case's data is 50 bytes of 0xcd; the last two share the long key and differ in data
// length.
const case_t kCases[] = {
    {"short key", "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There",
     "b0344c61d8db38535ca8afceaf0bf12b881dc200c9833da726e9376c2e32cff7",
     "896fb1128abbdf196832107cd49df33f47b4b1169912ba4f53684b22"},
    {"text key", "4a656665", "what do ya want for nothing?",
     "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843",
     "a30e01098bc6dbbf45690f3a7e9e6d0f8bbea2a39e6148008fd05e44"},
    {"combined key and data", "0102030405060708090a0b0c0d0e0f10111213141516171819", std::string(50, '\xcd'),
     "82558a389a443c0ea4cc819899f2083a85f0faa3e578f8077a2e3ff46729665b",
     "6c11506874013cac6a2abc1bb382627cec6a90d86efc012de7afec5a"},
    {"key longer than a block", kLongKey, kLongData1,
     "60e431591ee0b67f0d8a26aacbf5b77f8e0bc6213728c5140546040f0ee37f54",
     "95e9a0db962095adaebe9b2d6f0dbce2d499f112f2d2b7273fa6870e"},
    {"key and data longer than a block", kLongKey, kLongData2,
     "9b09ffa71b942fcb27635fbcd5b0e944bfdc63644f0713938a7f51535c3a35e2",
     "3a854166ac5d9f023f54d517d0b39dbd946770db9c2b95c9f6f565d1"},
};

// The output buffer holds 32 bytes, so out_len must not exceed 32. The call must return 0, and
// only out_len bytes are compared.
std::string mac_hex(digest_ctor ctor, const std::string& key_hex, const std::string& data, size_t out_len) {
  const auto key = unhex(key_hex);
  uint8_t out[32];
  EXPECT_EQ(hmac(ctor, key.data(), key.size(), data.data(), data.size(), out, out_len), 0u);
  return hex(out, out_len);
}

// SHA-256 gives 32-byte MACs and SHA-224 28-byte ones, matching each column of the table.
TEST(Hmac, Rfc4231Vectors) {
  for (const case_t& c : kCases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(mac_hex(sha256_create, c.key_hex, c.data, 32), c.sha256);
    EXPECT_EQ(mac_hex(sha224_create, c.key_hex, c.data, 28), c.sha224);
  }
  // Test case 5: output truncated to 128 bits.
  EXPECT_EQ(mac_hex(sha256_create, "0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c0c",
                    "Test With Truncation", 16),
            "a3b6167473100ee06e0c796c2955552b");
}

TEST(Hmac, Sha1Rfc2202) {
  EXPECT_EQ(mac_hex(sha1_create, "0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b0b", "Hi There", 20),
            "b617318655057264e28bc0b6fb378c8ef146be00");
  EXPECT_EQ(mac_hex(sha1_create, kLongKey, kLongData1, 20), "90d0dace1c1bdc957339307803160335bde6df2b");
}

// The object comes from hmac_c::create through an out parameter and is freed with release. Two
// rounds show that finish leaves it reusable and reset drops the 11 stale bytes; the message is
// split 11 + 17 bytes to cross update calls.
TEST(Hmac, ObjectIsReusableAfterFinishAndReset) {
  hmac_c* h;
  ASSERT_EQ(hmac_c::create(sha256_create, "Jefe", 4, &h), 0u);
  EXPECT_EQ(h->digest_size(), 32u);
  EXPECT_EQ(h->block_size(), 64u);
  uint8_t out[32];
  for (int round = 0; round < 2; ++round) {
    h->update("stale input", 11);
    h->reset();
    h->update("what do ya ", 11);
    h->update("want for nothing?", 17);
    h->finish(out, 32);
    EXPECT_EQ(hex(out, 32), "5bdcc146bf60754e6a042426089575c75a003f089d2739839dec58b964ec3843");
  }
  h->release();
}

// SHA-384 and SHA-512 have 128-byte blocks. The out pointer starts non-null so the test can see
// that refusal stores null.
TEST(Hmac, DigestsWithBlocksOver64BytesAreRefused) {
  for (digest_ctor ctor : {sha384_create, sha512_create}) {
    hmac_c* h = reinterpret_cast<hmac_c*>(1);
    EXPECT_EQ(hmac_c::create(ctor, "k", 1, &h), 87u);
    EXPECT_EQ(h, nullptr);
  }
}

}  // namespace
