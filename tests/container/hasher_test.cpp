// The two hashers against published values, fed in pieces.
#include <gtest/gtest.h>

#include "container/hasher.h"
#include "fixture.h"

namespace {

// Lower-case hex, two characters per byte, high nibble first.
std::string hex(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t i = 0; i < n; ++i) s += "0123456789abcdef"[p[i] >> 4], s += "0123456789abcdef"[p[i] & 15];
  return s;
}

TEST(Hashers, PublishedValuesInPieces) {
  struct {
    uint8_t method;
    size_t size;
    const char* digest;
  } cases[] = {
      {1, 4, "2639f4cb"},  // CRC-32 of "123456789" is 0xCBF43926, stored low byte first
      {2, 32, "15e2b0d3c33891ebb0f1ef609ec419420c20e320ce94c65fbc8c3312448eb225"},
  };
  for (const auto& c : cases) {
    CisoHasher* h = nullptr;
    ASSERT_EQ(ciso_hasher_for_method(c.method, &h), 0u);
    EXPECT_EQ(h->digest_size(), c.size);
    uint8_t out[32];
    // The second round must give the same digest, which shows that reset clears everything the
    // first finish left behind.
    for (int round = 0; round < 2; ++round) {  // reset starts over
      h->reset();
      h->update("1234", 4);
      // An empty update must not change the digest.
      h->update("", 0);
      h->update("56789", 5);
      h->finish(out);
      EXPECT_EQ(hex(out, c.size), c.digest);
    }
    h->release();
  }
  // The pointer starts non-null so the test can see that method 0 succeeds and writes nullptr,
  // giving no hasher at all.
  CisoHasher* none = reinterpret_cast<CisoHasher*>(1);
  EXPECT_EQ(ciso_hasher_for_method(0, &none), 0u);
  EXPECT_EQ(none, nullptr);
  // An unknown method fails instead of falling back to another hasher.
  EXPECT_EQ(ciso_hasher_for_method(3, &none), werr::unknown_revision);
}

}  // namespace
