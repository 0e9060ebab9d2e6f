// The two-key XEX mode: XTS-AES-128 vectors (whole data units under a 32-byte
// key and nonce (unit, 0)), the container's position tweak, batch boundaries,
// the checksum tag and key lengths; every case under both AES
// implementations.
#include <gtest/gtest.h>

#include <random>

#include "crypto/aes_impl.h"
#include "crypto/xex.h"
#include "tests/crypto/hex.h"

namespace {

// Creates both directions from one key and releases only those that were created, so a failed
// create_pair does not release null.
struct xex_pair {
  xex_c *enc = nullptr, *dec = nullptr;
  xex_pair(const std::vector<uint8_t>& key) { EXPECT_EQ(xex_c::create_pair(key.data(), key.size(), &enc, &dec), 0u); }
  ~xex_pair() {
    if (enc) enc->release();
    if (dec) dec->release();
  }
};

// Only whole 16-byte blocks are processed; any remainder would stay zero in the output. The nonce
// is set first, so each call starts a fresh run.
std::vector<uint8_t> run(xex_c* x, uint64_t low, uint64_t high, const std::vector<uint8_t>& in) {
  std::vector<uint8_t> out(in.size());
  x->set_nonce(low, high);
  x->process(in.data(), out.data(), in.size() / 16);
  return out;
}

// Byte i holds i mod 256, so 512 bytes repeat 0..255 twice.
std::vector<uint8_t> counting_bytes(size_t n) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = uint8_t(i);
  return v;
}

// A null parameter means the processor has no AES instructions, and the case is skipped. SetUp
// saves the globally selected implementation and TearDown restores it, so later tests see the
// selection unchanged.
class Xex : public testing::TestWithParam<const aes_impl_t*> {
 protected:
  void SetUp() override {
    if (!GetParam()) GTEST_SKIP() << "this processor has no AES instructions";
    before_ = aes_selected();
    aes_select(GetParam());
  }
  void TearDown() override {
    if (before_) aes_select(before_);
  }
  const aes_impl_t* before_ = nullptr;
};

TEST_P(Xex, MatchesXtsVectors) {
  const std::string kVector4 =
      "27a7479befa1d476489f308cd4cfa6e2a96e4bbe3208ff25287dd3819616e89cc78cf7f5e543445f8333d8fa7f56000005279fa5d8b5e4"
      "ad40e736ddb4d35412328063fd2aab53e5ea1e0a9f332500a5df9487d07a5c92cc512c8866c7e860ce93fdf166a24912b422976146ae"
      "20ce846bb7dc9ba94a767aaef20c0d61ad02655ea92dc4c4e41a8952c651d33174be51a10c421110e6d81588ede82103a252d8a750e87"
      "68defffed9122810aaeb99f9172af82b604dc4b8e51bcb08235a6f4341332e4ca60482a4ba1a03b3e65008fc5da76b70bf1690db4eae29"
      "c5f1badd03c5ccf2a55d705ddcd86d449511ceb7ec30bf12b1fa35b913f9f747a8afd1b130e94bff94effd01a91735ca1726acd0b197c4"
      "e5b03393697e126826fb6bbde8ecc1e08298516e2c9ed03ff3c1b7860f6de76d4cecd94c8119855ef5297ca67e9f3e7ff72b1e99785ca0"
      "a7e7720c5b36dc6d72cac9574c8cbbc2f801e23e56fd344b07f22154beba0f08ce8891e643ed995c94d9a69c9f1b5f499027a78572aeeb"
      "d74d20cc39881c213ee770b1010e4bea718846977ae119f7a023ab58cca0ad752afe656bb3c17256a9f6e9bf19fdd5a38fc82bbe872c55"
      "39edb609ef4f79c203ebb140f2e583cb2ad15b4aa5b655016a8449277dbd477ef2c8d6c017db738b18deb4a427d1923ce3ff262735779a"
      "418f20a282df920147beabe421ee5319d0568";
  // A 512-byte data unit, which is 32 blocks.
  const std::vector<uint8_t> k512 = [] {
    auto v = counting_bytes(256);
    v.insert(v.end(), v.begin(), v.end());
    return v;
  }();
  // The key is hex text, and unit goes into the low half of the nonce while the high half is 0.
  struct {
    std::string key;
    uint64_t unit;
    std::vector<uint8_t> plain;
    std::string cipher;
  } const cases[] = {
      {std::string(64, '0'), 0, std::vector<uint8_t>(32, 0),
       "917cf69ebd68b2ec9b9fe9a3eadda692cd43d2f59598ed858c02c2652fbf922e"},
      {std::string(32, '1') + std::string(32, '2'), 0x3333333333, std::vector<uint8_t>(32, 0x44),
       "c454185e6a16936e39334038acef838bfb186fff7480adc4289382ecd6d394f0"},
      {"fffefdfcfbfaf9f8f7f6f5f4f3f2f1f0" + std::string(32, '2'), 0x3333333333, std::vector<uint8_t>(32, 0x44),
       "af85336b597afc1a900b2eb21ec949d292df4c047e0b21532186a5971a227a89"},
      {"2718281828459045235360287471352631415926535897932384626433832795", 0, k512, kVector4},
  };
  // Each vector is checked in both directions.
  for (const auto& c : cases) {
    xex_pair x(unhex(c.key));
    EXPECT_EQ(hex(run(x.enc, c.unit, 0, c.plain)), c.cipher);
    EXPECT_EQ(run(x.dec, c.unit, 0, unhex(c.cipher)), c.plain);
  }
}

TEST_P(Xex, PositionTweakSeparatesEqualBlocksAndMustMatchToDecrypt) {
  std::mt19937 rng(3);
  std::vector<uint8_t> key(32), plain(64);
  for (auto& b : key) b = uint8_t(rng());
  for (auto& b : plain) b = uint8_t(rng());
  xex_pair x(key);
  // The container's ranges: nonce (0, stream position).
  const auto at_a = run(x.enc, 0, 0x10000, plain), at_b = run(x.enc, 0, 0x20000, plain);
  EXPECT_NE(at_a, at_b);
  EXPECT_NE(at_a, plain);
  EXPECT_EQ(run(x.dec, 0, 0x10000, at_a), plain);
  EXPECT_NE(run(x.dec, 0, 0x20000, at_a), plain);
  EXPECT_NE(run(x.dec, 0x10000, 0, at_a), plain);  // the halves of the nonce are not interchangeable
}

TEST_P(Xex, RunsSplitAnywhereGiveTheSameBytesAndTag) {
  const auto plain = counting_bytes(16 * 100);
  xex_pair x(counting_bytes(32));
  uint8_t whole_tag[16], split_tag[16];
  // This whole-run tag must equal the tag of the split run below. So no checksum state from this
  // run may carry over once set_nonce starts the next one.
  const auto whole = run(x.enc, 5, 7, plain);
  x.enc->finish(whole_tag, 16);
  std::vector<uint8_t> split(plain.size());
  x.enc->set_nonce(5, 7);
  size_t at = 0;
  // The split sizes add up to 100 blocks, and 31, 32 and 33 straddle a 32-block boundary.
  for (size_t blocks : {1, 31, 32, 33, 3}) {
    x.enc->process(plain.data() + 16 * at, split.data() + 16 * at, blocks);
    at += blocks;
  }
  x.enc->finish(split_tag, 16);
  EXPECT_EQ(split, whole);
  EXPECT_EQ(hex(split_tag, 16), hex(whole_tag, 16));
  // In place gives the same result.
  auto in_place = plain;
  x.enc->set_nonce(5, 7);
  x.enc->process(in_place.data(), in_place.data(), 100);
  EXPECT_EQ(in_place, whole);
}

TEST_P(Xex, TagAgreesAcrossDirectionsAndCatchesChanges) {
  const auto plain = counting_bytes(16 * 5);
  xex_pair x(counting_bytes(16));
  uint8_t sent[16], received[16], short_tag[16] = {};
  const auto cipher = run(x.enc, 1, 0, plain);
  x.enc->finish(sent, 16);
  // Decrypting the ciphertext must give the same tag that encryption gave over the plaintext.
  run(x.dec, 1, 0, cipher);
  x.dec->finish(received, 16);
  EXPECT_EQ(hex(received, 16), hex(sent, 16));

  auto damaged = cipher;
  // One flipped bit in byte 37, which lies in block 2, must change the tag.
  damaged[37] ^= 1;
  run(x.dec, 1, 0, damaged);
  x.dec->finish(received, 16);
  EXPECT_NE(hex(received, 16), hex(sent, 16));

  run(x.dec, 2, 0, cipher);  // another record number
  x.dec->finish(received, 16);
  EXPECT_NE(hex(received, 16), hex(sent, 16));

  run(x.enc, 1, 0, plain);
  // Asking for 12 bytes writes only those, and they are the first 12 of the full tag. The rest of
  // the zeroed array stays untouched.
  x.enc->finish(short_tag, 12);
  EXPECT_EQ(hex(short_tag, 16), hex(sent, 12) + "00000000");
}

// A 16-byte key must act as the 32-byte key made of itself repeated twice.
TEST_P(Xex, SingleKeyServesAsDataAndTweakKey) {
  const auto key16 = counting_bytes(16);
  auto key32 = key16;
  key32.insert(key32.end(), key16.begin(), key16.end());
  xex_pair one(key16), two(key32);
  const auto plain = counting_bytes(48);
  EXPECT_EQ(run(one.enc, 9, 0, plain), run(two.enc, 9, 0, plain));
}

// The second value is null when the instructions are unusable; SetUp skips that case, and the name
// callback labels it "instructions".
INSTANTIATE_TEST_SUITE_P(Aes, Xex,
                         testing::Values(aes_impl_tables(),
                                         aes_instructions_usable() ? aes_impl_instructions() : nullptr),
                         [](const auto& p) { return std::string(p.param ? p.param->name : "instructions"); });

// Lengths on either side of 16 and 32, plus 24 and 48, are refused. create_pair must also reset
// both preset pointers to null.
TEST(XexKeys, OtherKeyLengthsAreRefused) {
  const uint8_t key[48] = {};
  for (size_t len : {0, 8, 15, 24, 31, 33, 48}) {
    xex_c *enc = reinterpret_cast<xex_c*>(1), *dec = reinterpret_cast<xex_c*>(1);
    EXPECT_EQ(xex_c::create_pair(key, len, &enc, &dec), 87u) << len;
    EXPECT_EQ(enc, nullptr);
    EXPECT_EQ(dec, nullptr);
    EXPECT_EQ(xex_c::create_encryptor(key, len, &enc), 87u);
    EXPECT_EQ(xex_c::create_decryptor(key, len, &dec), 87u);
  }
}

}  // namespace
