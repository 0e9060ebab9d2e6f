// PBKDF2-HMAC-SHA-256 against published vectors, the iteration counts 0 and
// 1, and output lengths that end inside a block.
#include <gtest/gtest.h>

#include <string>

#include "crypto/hmac.h"
#include "crypto/pbkdf2.h"
#include "tests/crypto/hex.h"

namespace {

// Returns 2 * len hex characters, and any non-zero result from pbkdf2 fails the EXPECT.
std::string derive(digest_ctor ctor, const std::string& password, const std::string& salt, uint32_t iterations,
                   size_t len) {
  std::vector<uint8_t> out(len);
  EXPECT_EQ(pbkdf2(out.data(), len, ctor, password.data(), password.size(), salt.data(), salt.size(), iterations), 0u);
  return hex(out);
}

// The last SHA-256 case asks for 64 bytes, two full blocks; the SHA-1 check after the loop shows
// the digest is chosen by the constructor passed in.
TEST(Pbkdf2, PublishedSha256Vectors) {
  struct {
    const char *password, *salt;
    uint32_t iterations;
    size_t len;
    const char* expected;
  } const cases[] = {
      {"password", "salt", 1, 32, "1205e6fc161dddfb14f8287977a37bcd63783cab6d92f937beb974ae29ac28af"},
      {"password", "salt", 2, 32, "ae47278a53b4057655595c429dcdabb20d3bd8ece4dcaa1d80193424c1e15c69"},
      {"password", "salt", 4096, 32, "c5e99f135ad1f1ab1a7a8b1647f2e6c444cbc2788dc83cdd2b05aa5405d79f43"},
      {"passwordPASSWORDpassword", "saltSALTsaltSALTsaltSALTsaltSALTsalt", 4096, 40,
       "348c89dbcbd32b2f32d814b8116e84cf2b17347ebc1800181c4e2a1fb8dd53e1c635518c7dac47e9"},
      {"passwd", "salt", 1, 64,
       "55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc49ca9cccf179b645991664b39d77ef317c71b845b1e3"
       "0bd509112041d3a19783"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(derive(sha256_create, c.password, c.salt, c.iterations, c.len), c.expected)
        << c.password << " / " << c.iterations;
  EXPECT_EQ(derive(sha1_create, "password", "salt", 2, 20), "ea600e44311f192490414fa62d3027f05da0c066");
}

// Builds PBKDF2's first block input by hand: the salt followed by block index 1 as four big-endian
// bytes. With one iteration the output block equals that first MAC, and a count of 0 gives the
// same result as 1.
TEST(Pbkdf2, IterationCountsZeroAndOneGiveTheFirstMac) {
  const std::string salt_block = std::string("salt") + std::string("\0\0\0\1", 4);
  uint8_t mac[32];
  ASSERT_EQ(hmac(sha256_create, "password", 8, salt_block.data(), salt_block.size(), mac, 32), 0u);
  EXPECT_EQ(derive(sha256_create, "password", "salt", 1, 32), hex(mac, 32));
  EXPECT_EQ(derive(sha256_create, "password", "salt", 0, 32), hex(mac, 32));
}

// 36 bytes is 72 hex characters, so the short output must equal the first 72 characters of the
// 64-byte one.
TEST(Pbkdf2, ShortOutputIsThePrefixOfALongerOne) {
  // 36 bytes is two blocks, the second cut to 4 bytes.
  const std::string full = derive(sha256_create, "secret", "8bytesal", 2000, 64);
  EXPECT_EQ(derive(sha256_create, "secret", "8bytesal", 2000, 36), full.substr(0, 72));
}

// SHA-512 is refused by HMAC, so pbkdf2 returns the same 87.
TEST(Pbkdf2, RefusesDigestsHmacRefuses) {
  uint8_t out[16];
  EXPECT_EQ(pbkdf2(out, 16, sha512_create, "p", 1, "s", 1, 1), 87u);
}

}  // namespace
