// AES-128 against FIPS 197, the instruction and table implementations against
// each other, the pinned implementation, and key lengths other than 16.
#include <gtest/gtest.h>

#include <random>

#include "crypto/aes.h"
#include "crypto/aes_impl.h"
#include "tests/crypto/hex.h"

namespace {

// Always includes the table implementation and adds the instruction one only when the processor
// can run it, so tests that loop over this list run on any machine.
std::vector<const aes_impl_t*> usable_impls() {
  std::vector<const aes_impl_t*> impls{aes_impl_tables()};
  if (aes_instructions_usable()) impls.push_back(aes_impl_instructions());
  return impls;
}

// Each key schedule is built with aes_schedule::both because the same schedule is used to encrypt
// the vector and then decrypt the result back. One block per call, so the lane code is not
// exercised here.
TEST(Aes, Fips197VectorsInEveryImplementation) {
  struct {
    const char *key, *plain, *cipher;
  } const cases[] = {
      {"000102030405060708090a0b0c0d0e0f", "00112233445566778899aabbccddeeff", "69c4e0d86a7b0430d8cdb78070b4c55a"},
      {"2b7e151628aed2a6abf7158809cf4f3c", "3243f6a8885a308d313198a2e0370734", "3925841d02dc09fbdc118597196a0b32"},
  };
  for (const aes_impl_t* impl : usable_impls()) {
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(impl->name) + " key " + c.key);
      aes128_key_t ks;
      ASSERT_EQ(aes128_set_key(&ks, unhex(c.key).data(), 16, aes_schedule::both), 0u);
      uint8_t out[16], back[16];
      impl->encrypt(&ks, unhex(c.plain).data(), out, 1);
      EXPECT_EQ(hex(out, 16), c.cipher);
      impl->decrypt(&ks, out, back, 1);
      EXPECT_EQ(hex(back, 16), c.plain);
    }
  }
}

// Skipped without AES instructions because it needs both implementations to compare. The decrypt
// calls also run on the random input, not on the ciphertext, so they compare the two inverse
// ciphers directly rather than round-tripping.
TEST(Aes, ImplementationsAgreeOnRunsOfEveryLength) {
  if (!aes_instructions_usable()) GTEST_SKIP() << "this processor has no AES instructions";
  std::mt19937 rng(11);
  std::vector<uint8_t> data(16 * 41), a(data.size()), b(data.size());
  for (auto& x : data) x = uint8_t(rng());
  // Four random keys, each checked at block counts 1, 6, 11 and so on up to 41, nine counts per
  // key.
  for (int round = 0; round < 4; ++round) {
    uint8_t key[16];
    for (auto& x : key) x = uint8_t(rng());
    aes128_key_t ks;
    ASSERT_EQ(aes128_set_key(&ks, key, 16, aes_schedule::both), 0u);
    // 1..41 blocks covers a partial lane group on both sides of eight.
    for (size_t blocks = 1; blocks <= 41; blocks += 5) {
      aes_impl_tables()->encrypt(&ks, data.data(), a.data(), blocks);
      aes_impl_instructions()->encrypt(&ks, data.data(), b.data(), blocks);
      ASSERT_EQ(hex(a.data(), 16 * blocks), hex(b.data(), 16 * blocks)) << blocks;
      aes_impl_tables()->decrypt(&ks, data.data(), a.data(), blocks);
      aes_impl_instructions()->decrypt(&ks, data.data(), b.data(), blocks);
      ASSERT_EQ(hex(a.data(), 16 * blocks), hex(b.data(), 16 * blocks)) << blocks;
    }
  }
}

// aes_select changes the implementation that aes128_encrypt and aes128_decrypt use for the whole
// process, so the test saves the current choice first and restores it at the end to leave other
// tests on the default.
TEST(Aes, PinnedImplementationServesTheEntryPoints) {
  const aes_impl_t* before = aes_selected();
  aes128_key_t ks;
  ASSERT_EQ(aes128_set_key(&ks, unhex("000102030405060708090a0b0c0d0e0f").data(), 16, aes_schedule::both), 0u);
  for (const aes_impl_t* impl : usable_impls()) {
    aes_select(impl);
    EXPECT_EQ(aes_selected(), impl);
    uint8_t block[32];
    const auto plain = unhex("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");
    // Two equal plaintext blocks go through the selected implementation; only the first ciphertext
    // block is checked against the FIPS 197 vector, while the in-place decrypt below checks both
    // blocks.
    aes128_encrypt(&ks, plain.data(), block, 2);  // in place below
    EXPECT_EQ(hex(block, 16), "69c4e0d86a7b0430d8cdb78070b4c55a") << impl->name;
    aes128_decrypt(&ks, block, block, 2);
    EXPECT_EQ(hex(block, 32), hex(plain)) << impl->name;
  }
  aes_select(before);
  // After restoring, the choice must be the default: the instruction implementation where the
  // processor has it, the tables otherwise.
  EXPECT_EQ(aes_selected()->name, std::string(aes_instructions_usable() ? "instructions" : "tables"));
}

// Every length other than 16 is refused with 87, including 0 and the 24- and 32-byte lengths other
// AES variants use.
TEST(Aes, OnlySixteenByteKeysAreAccepted) {
  aes128_key_t ks;
  const uint8_t key[32] = {};
  for (size_t len : {0, 15, 17, 24, 32})
    EXPECT_EQ(aes128_set_key(&ks, key, len, aes_schedule::both), 87u) << len;
}

}  // namespace
