// The counter-mode keystream: block n is AES(key, n as 8 bytes big-endian ||
// 8 zero bytes), served in order across buffer refills.
#include <gtest/gtest.h>

#include "crypto/bytes.h"
#include "crypto/keystream.h"
#include "tests/crypto/hex.h"

namespace {

TEST(Keystream, CounterBlocksServedInOrderAcrossRefills) {
  const auto key = unhex("2b7e151628aed2a6abf7158809cf4f3c");
  aes128_key_t ks;
  ASSERT_EQ(aes128_set_key(&ks, key.data(), 16, aes_schedule::encrypt), 0u);
  // Expected stream for the first 600 blocks (three refills).
  std::vector<uint8_t> expected(16 * 600);
  for (uint64_t n = 0; n < 600; ++n) crypto_bytes::store_be64(expected.data() + 16 * n, n);
  aes128_encrypt(&ks, expected.data(), expected.data(), 600);

  keystream_c stream;
  ASSERT_EQ(stream.init(key.data(), key.size()), 0u);
  std::vector<uint8_t> got(expected.size());
  size_t at = 0;
  for (size_t piece : {1, 15, 17, 4000, 63, 4096, 1}) {  // odd sizes that cross the 4096-byte buffer
    stream.next(got.data() + at, piece);
    at += piece;
  }
  stream.next(got.data() + at, got.size() - at);
  EXPECT_EQ(stream.position(), got.size());
  EXPECT_EQ(hex(got), hex(expected));

  ASSERT_EQ(stream.init(key.data(), key.size()), 0u);  // init starts over
  uint8_t first[16];
  stream.next(first, 16);
  EXPECT_EQ(hex(first, 16), hex(expected.data(), 16));
}

TEST(Keystream, RefusesKeysOtherThanSixteenBytes) {
  keystream_c stream;
  const uint8_t key[32] = {};
  EXPECT_EQ(stream.init(key, 32), 87u);
  EXPECT_EQ(stream.init(key, 24), 87u);
}

}  // namespace
