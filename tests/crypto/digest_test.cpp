// SHA-1/224/256/384/512 against the FIPS 180-4 examples, fed whole and in odd
// pieces; the OID registry; output truncation; both SHA-256 compressions.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>

#include "crypto/digest.h"
#include "crypto/sha256_compress.h"
#include "tests/crypto/hex.h"

namespace {

// 56 and 112 bytes, the FIPS 180-4 messages that need padding into an extra block.
const std::string k448 = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
const std::string k896 =
    "abcdefghbcdefghicdefghijdefghijkefghijklfghijklmghijklmnhijklmnoijklmnopjklmnopqklmnopqrlmnopqrsmnopqrstnopqrstu";
// The million-byte message is built once and shared by every algorithm's entry.
const std::string kMillionA(1000000, 'a');

// The message is held by pointer so the table does not copy the million-byte string into each
// entry.
struct vector_t {
  const char* oid;
  size_t digest_size, block_size;
  const std::string* message;
  const char* expected;
};

const std::string kAbc = "abc", kEmpty;

// Each entry names the algorithm by OID and gives the sizes digest_by_oid's object must report.
const vector_t kVectors[] = {
    {"1.3.14.3.2.26", 20, 64, &kAbc, "a9993e364706816aba3e25717850c26c9cd0d89d"},
    {"1.3.14.3.2.26", 20, 64, &kEmpty, "da39a3ee5e6b4b0d3255bfef95601890afd80709"},
    {"1.3.14.3.2.26", 20, 64, &k448, "84983e441c3bd26ebaae4aa1f95129e5e54670f1"},
    {"1.3.14.3.2.26", 20, 64, &k896, "a49b2446a02c645bf419f995b67091253a04a259"},
    {"1.3.14.3.2.26", 20, 64, &kMillionA, "34aa973cd4c4daa4f61eeb2bdbad27316534016f"},
    {"2.16.840.1.101.3.4.2.4", 28, 64, &kAbc, "23097d223405d8228642a477bda255b32aadbce4bda0b3f7e36c9da7"},
    {"2.16.840.1.101.3.4.2.4", 28, 64, &k448, "75388b16512776cc5dba5da1fd890150b0c6455cb4f58b1952522525"},
    {"2.16.840.1.101.3.4.2.4", 28, 64, &kMillionA, "20794655980c91d8bbb4c1ea97618a4bf03f42581948b2ee4ee7ad67"},
    {"2.16.840.1.101.3.4.2.1", 32, 64, &kAbc, "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
    {"2.16.840.1.101.3.4.2.1", 32, 64, &kEmpty, "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
    {"2.16.840.1.101.3.4.2.1", 32, 64, &k448, "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
    {"2.16.840.1.101.3.4.2.1", 32, 64, &k896, "cf5b16a778af8380036ce59e7b0492370b249b11e8f07a51afac45037afee9d1"},
    {"2.16.840.1.101.3.4.2.1", 32, 64, &kMillionA, "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
    {"2.16.840.1.101.3.4.2.2", 48, 128, &kAbc,
     "cb00753f45a35e8bb5a03d699ac65007272c32ab0eded1631a8b605a43ff5bed8086072ba1e7cc2358baeca134c825a7"},
    {"2.16.840.1.101.3.4.2.2", 48, 128, &k896,
     "09330c33f71147e83d192fc782cd1b4753111b173b3b05d22fa08086e3b0f712fcc7c71a557e2db966c3e9fa91746039"},
    {"2.16.840.1.101.3.4.2.2", 48, 128, &kMillionA,
     "9d0e1809716474cb086e834e310a4a1ced149e9c00f248527972cec5704c2a5b07b8b3dc38ecc4ebae97ddd87f3d8985"},
    {"2.16.840.1.101.3.4.2.3", 64, 128, &kAbc,
     "ddaf35a193617abacc417349ae20413112e6fa4e89a97ea20a9eeee64b55d39a2192992a274fc1a836ba3c23a3feebbd454d4423643c"
     "e80e2a9ac94fa54ca49f"},
    {"2.16.840.1.101.3.4.2.3", 64, 128, &kEmpty,
     "cf83e1357eefb8bdf1542850d66d8007d620e4050b5715dc83f4a921d36ce9ce47d0d13c5d85f2b0ff8318d2877eec2f63b931bd4741"
     "7a81a538327af927da3e"},
    {"2.16.840.1.101.3.4.2.3", 64, 128, &k448,
     "204a8fc6dda82f0a0ced7beb8e08a41657c16ef468b228a8279be331a703c33596fd15c13b1b07f9aa1d3bea57789ca031ad85c7a71d"
     "d70354ec631238ca3445"},
    {"2.16.840.1.101.3.4.2.3", 64, 128, &k896,
     "8e959b75dae313da8cf4f72814fc143f8f7779c6eb9f7fa17299aeadb6889018501d289e4900f7e4331b99dec4b5433ac7d329eeb6dd"
     "26545e96e55b874be909"},
    {"2.16.840.1.101.3.4.2.3", 64, 128, &kMillionA,
     "e718483d0ce769644e2e42c7bc15b4638e1f98b13b2044285632a803afa973ebde0ff244877ea60a4cb0432ce577c31beb009c5c2c49"
     "aa2e4eadb217ad8cc09b"},
};

// Feeds the message in pieces of `piece` bytes, the last one shorter, then finishes at the full
// digest size. The same object is reused for every piece size, so this relies on finish leaving it
// ready for a fresh message.
std::string digest_in_pieces(digest_i* d, const std::string& msg, size_t piece) {
  for (size_t at = 0; at < msg.size(); at += piece) d->update(msg.data() + at, std::min(piece, msg.size() - at));
  uint8_t out[64];
  d->finish(out, d->digest_size());
  return hex(out, d->digest_size());
}

// A piece one byte longer than the message sends it in one update; for the empty message no update
// is made at all.
TEST(Digest, PublishedVectorsWholeAndInPieces) {
  for (const vector_t& v : kVectors) {
    SCOPED_TRACE(std::string(v.oid) + " over " + std::to_string(v.message->size()) + " bytes");
    digest_ref d;
    ASSERT_EQ(digest_by_oid(v.oid, d.put()), 0u);
    EXPECT_EQ(d->digest_size(), v.digest_size);
    EXPECT_EQ(d->block_size(), v.block_size);
    EXPECT_STREQ(d->oid(), v.oid);
    // Piece sizes straddle the buffer: one byte, just under, at and over a block.
    for (size_t piece : {v.message->size() + 1, size_t(1), v.block_size - 1, v.block_size, v.block_size + 1, size_t(997)})
      EXPECT_EQ(digest_in_pieces(d.get(), *v.message, piece), v.expected) << "piece " << piece;
  }
}

// 32 bytes fit inside a 128-byte SHA-512 block, so they are still buffered when reset is called;
// the first eight bytes must then match SHA-512 of "abc" from the table.
TEST(Digest, ResetDropsBufferedInput) {
  digest_ref d;
  ASSERT_EQ(sha512_create(d.put()), 0u);
  d->update("garbage that stays in the buffer", 32);
  d->reset();
  d->update("abc", 3);
  uint8_t out[64];
  d->finish(out, 64);
  EXPECT_EQ(hex(out, 8), "ddaf35a193617aba");
}

// The output pointer starts as a non-null value so the test can see that a failed lookup writes
// null. The OIDs cover the empty string, a prefix of a known OID, one with a trailing space, an
// unknown last arc and an OID outside the registry, so matching is exact text.
TEST(Digest, UnknownOidGives87AndNoObject) {
  for (const char* oid : {"", "2.16.840.1.101.3.4.2", "2.16.840.1.101.3.4.2.1 ", "2.16.840.1.101.3.4.2.5", "1.2.840.113549.2.5"}) {
    digest_i* d = reinterpret_cast<digest_i*>(1);
    EXPECT_EQ(digest_by_oid(oid, &d), 87u) << oid;
    EXPECT_EQ(d, nullptr);
  }
  EXPECT_EQ(digest_ctor_by_oid(nullptr), nullptr);
}

// Asking for 4 bytes writes exactly 4 and leaves the fifth byte as 0xEE; asking for 32 from SHA-1
// writes its 20 bytes and zero-fills the remaining 12.
TEST(Digest, FinishTruncatesOrZeroFills) {
  digest_ref d;
  ASSERT_EQ(sha1_create(d.put()), 0u);
  uint8_t out[32];
  std::memset(out, 0xEE, sizeof out);
  d->update("abc", 3);
  d->finish(out, 4);
  EXPECT_EQ(hex(out, 5), "a9993e36ee");
  d->update("abc", 3);
  d->finish(out, 32);
  EXPECT_EQ(hex(out, 32), "a9993e364706816aba3e25717850c26c9cd0d89d000000000000000000000000");
}

// Message bytes are i * 7 cut to a char, so they are not all text.
TEST(Digest, OneShotSha256MatchesObjectAroundPaddingEdges) {
  std::string msg;
  for (int i = 0; i < 200; ++i) msg += char(i * 7);
  digest_ref d;
  ASSERT_EQ(sha256_create(d.put()), 0u);
  // An empty message may come as a null pointer.
  uint8_t one_shot[32], object[32];
  sha256(one_shot, nullptr, 0);
  d->update(nullptr, 0);
  d->finish(object, 32);
  EXPECT_EQ(hex(one_shot, 4), "e3b0c442");
  EXPECT_EQ(hex(object, 32), hex(one_shot, 32));
  // 55 bytes is the longest message whose padding fits one block (55 + 1 + 8 = 64); 56 needs a
  // second block. 119 and 120 are the same edge for two blocks.
  for (size_t len : {0, 1, 55, 56, 57, 63, 64, 65, 119, 120, 128, 200}) {
    uint8_t a[32], b[32];
    sha256(a, msg.data(), len);
    d->update(msg.data(), len);
    d->finish(b, 32);
    EXPECT_EQ(hex(a, 32), hex(b, 32)) << len;
  }
}

// Both compressions start from the same random state words, so any difference in rounds or byte
// order shows in the output.
TEST(Digest, Sha256ExtensionsMatchPortableRounds) {
  if (!sha256_ni_usable()) GTEST_SKIP() << "this processor has no SHA extensions";
  std::mt19937 rng(7);
  std::vector<uint8_t> data(64 * 37);
  for (auto& b : data) b = uint8_t(rng());
  for (size_t blocks : {1, 2, 5, 37}) {
    uint32_t a[8], b[8];
    for (int i = 0; i < 8; ++i) a[i] = b[i] = uint32_t(rng());
    sha256_compress_portable(a, data.data(), blocks);
    sha256_compress_ni(b, data.data(), blocks);
    EXPECT_EQ(hex(a, 32), hex(b, 32)) << blocks << " blocks";
  }
}

}  // namespace
