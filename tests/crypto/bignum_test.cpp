// Montgomery exponentiation against plain square-and-multiply for exponents
// on both sides of every window-width step, and the byte conversions.
#include <gtest/gtest.h>

#include <random>

#include "crypto/bignum.h"
#include "tests/crypto/hex.h"

namespace {

// Builds a number of exactly `bits` bits. For bits = 65: two limbs, the top one masked to its
// lowest bit and then that bit set, so the top limb is 1. For bits = 64 no mask is applied and bit
// 63 is set.
mp_int random_number(std::mt19937_64& rng, size_t bits) {
  mp_int r;
  r.count = uint32_t((bits + 63) / 64);
  for (size_t i = 0; i < r.count; ++i) r.limb[i] = rng();
  if (bits % 64) r.limb[r.count - 1] &= (uint64_t(1) << (bits % 64)) - 1;
  r.limb[r.count - 1] |= uint64_t(1) << ((bits - 1) % 64);  // exactly `bits` long
  return r;
}

// Left-to-right square-and-multiply with a full reduction after every product; it shares no
// Montgomery code with mp_exp_mod, so it can serve as the oracle. For a zero exponent mp_bits
// gives 0, the loop never runs and the result is 1.
mp_int reference_exp(const mp_int& base, const mp_int& exp, const mp_int& m) {
  mp_int result, b;
  mp_set_u64(&result, 1);
  mp_mod(&b, base, m);
  for (size_t i = mp_bits(exp); i--;) {
    mp_mul(&result, result, result);
    mp_mod(&result, result, m);
    if (exp.limb[i / 64] >> (i % 64) & 1) {
      mp_mul(&result, result, b);
      mp_mod(&result, result, m);
    }
  }
  return result;
}

// A fixed 512-byte width makes equal values give equal strings whatever their limb counts; the
// EXPECT fails if the value does not fit.
std::string as_hex(const mp_int& a) {
  uint8_t buf[512];
  EXPECT_TRUE(mp_to_be(a, buf, sizeof buf));
  return hex(buf, sizeof buf);
}

// Each pair is an exponent length and the window width expected for it, taken on both sides of a
// step, e.g. 21 bits still uses width 1 while 22 bits uses 3.
TEST(Bignum, ExponentiationAcrossWindowWidths) {
  std::mt19937_64 rng(5);
  const struct {
    size_t bits;
    unsigned width;
  } steps[] = {{1, 1}, {17, 1}, {21, 1}, {22, 3}, {36, 3}, {37, 4}, {140, 4}, {141, 5}, {450, 5}, {451, 6}, {700, 6}};
  // 65 bits puts a single bit into the modulus' second limb; 1024 bits is a full-size modulus.
  for (size_t mod_bits : {64, 65, 1024}) {
    mp_int m = random_number(rng, mod_bits);
    // The modulus is forced odd because an even one is refused, as the edge test below shows.
    m.limb[0] |= 1;
    for (const auto& s : steps) {
      SCOPED_TRACE("modulus " + std::to_string(mod_bits) + " bits, exponent " + std::to_string(s.bits) + " bits");
      EXPECT_EQ(mp_window_width(s.bits), s.width);
      const mp_int e = random_number(rng, s.bits), base = random_number(rng, mod_bits + 30);  // base above m
      mp_int got;
      ASSERT_EQ(mp_exp_mod(&got, base, e, m), 0u);
      EXPECT_EQ(as_hex(got), as_hex(reference_exp(base, e, m)));
    }
  }
}

// Zero is held with count 0, while one is a single limb.
TEST(Bignum, ExponentiationEdgeValues) {
  mp_int m, e, b, r;
  mp_from_be(&m, unhex("f123456789abcdef0123456789abcdef").data(), 16);
  mp_set_u64(&e, 0);
  mp_set_u64(&b, 12345);
  ASSERT_EQ(mp_exp_mod(&r, b, e, m), 0u);  // x^0 = 1
  EXPECT_EQ(r.count, 1u);
  EXPECT_EQ(r.limb[0], 1u);
  mp_set_u64(&b, 0);
  mp_set_u64(&e, 65537);
  ASSERT_EQ(mp_exp_mod(&r, b, e, m), 0u);  // 0^e = 0
  EXPECT_EQ(r.count, 0u);
  // The base is still 0 here, so only the even modulus can cause the 87.
  mp_set_u64(&m, 10);  // an even modulus cannot be used
  EXPECT_EQ(mp_exp_mod(&r, b, e, m), 87u);
}

// Three leading zero bytes are skipped: the value starts with byte 01 and has nine more bytes
// after it, so 1 + 9 * 8 = 73 bits. Writing into 12 bytes pads it back with two zero bytes on the
// left.
TEST(Bignum, BytesRoundTripWithPaddingAndLimits) {
  mp_int a;
  ASSERT_TRUE(mp_from_be(&a, unhex("0000000102030405060708090a").data(), 13));
  EXPECT_EQ(mp_bits(a), 73u);
  uint8_t out[12];
  ASSERT_TRUE(mp_to_be(a, out, 12));
  EXPECT_EQ(hex(out, 12), "00000102030405060708090a");
  EXPECT_FALSE(mp_to_be(a, out, 9));  // needs 10 bytes
  // One byte more than kMpCapacity limbs can hold, so the conversion must fail.
  std::vector<uint8_t> huge(kMpCapacity * 8 + 1, 0xFF);
  EXPECT_FALSE(mp_from_be(&a, huge.data(), huge.size()));
}

}  // namespace
