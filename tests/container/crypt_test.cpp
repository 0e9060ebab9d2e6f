// Container encryption: the tweak rule against AES itself, the key record,
// and the password errors of the cipher and of an open.
#include <gtest/gtest.h>

#include "container/crypt.h"
#include "container/format.h"
#include "crypto/aes.h"
#include "fixture.h"

using namespace fixture;

namespace {

struct crypt_ref {
  CisoCrypt* c = nullptr;
  crypt_ref() { EXPECT_EQ(xex_aes128_pkcs5v2_create(&c), 0u); }
  ~crypt_ref() { c->release(); }
  CisoCrypt* operator->() const { return c; }
};

// The master key of a cipher unlocked from a record made for it.
void unlock_pair(crypt_ref& a, crypt_ref& b, uint8_t record[96]) {
  ASSERT_EQ(a->new_key(), 0u);
  ASSERT_EQ(a->make_key_record("secret", record), 0u);
  ASSERT_EQ(b->unlock("secret", record), 0u);
}

TEST(ContainerCrypt, TweakFollowsTheRangeStart) {
  crypt_ref a, b;
  uint8_t record[96];
  unlock_pair(a, b, record);
  const bytes plain = make_media(64, 2);
  bytes one = plain, two = plain;
  a->encrypt(4096, one.data(), one.size());
  a->encrypt(8192, two.data(), two.size());
  EXPECT_NE(one, plain);
  EXPECT_NE(one, two);  // the same bytes at two offsets differ
  bytes back = one;
  b->decrypt(4096, back.data(), back.size());
  EXPECT_EQ(back, plain);  // another object, same master key, same position
  back = one;
  b->decrypt(4096 + 32, back.data(), back.size());
  EXPECT_NE(back, plain);
  // Whole ranges only: the second half alone does not decrypt at its own offset.
  back.assign(one.begin() + 32, one.end());
  b->decrypt(4096 + 32, back.data(), back.size());
  EXPECT_NE(back, bytes(plain.begin() + 32, plain.end()));
}

TEST(ContainerCrypt, UnitsFollowTheXexRule) {
  // A known master key through a hand-made record: PBKDF2 material is
  // unknown here, so derive it through a record for a zero key instead.
  crypt_ref zero_key, c;
  uint8_t record[96];
  ASSERT_EQ(zero_key->make_key_record("pw", record), 0u);  // master key still all zeros
  ASSERT_EQ(c->unlock("pw", record), 0u);
  uint8_t buf[32] = {};
  const uint64_t position = 0x123456789ull;
  c->encrypt(position, buf, sizeof buf);
  // By hand: T = AES(K2, 8 zeros + position LE); C = AES(K1, P ^ T) ^ T;
  // then T doubles in GF(2^128).
  aes128_key_t k1, k2;
  const uint8_t zero16[16] = {};
  ASSERT_EQ(aes128_set_key(&k1, zero16, 16, aes_schedule::encrypt), 0u);
  ASSERT_EQ(aes128_set_key(&k2, zero16, 16, aes_schedule::encrypt), 0u);
  uint8_t t[16] = {};
  ciso_le::put64(t + 8, position);
  aes128_encrypt(&k2, t, t, 1);
  uint8_t expect[32] = {};
  for (int unit = 0; unit < 2; ++unit) {
    uint8_t block[16];
    for (int i = 0; i < 16; ++i) block[i] = t[i];
    aes128_encrypt(&k1, block, block, 1);
    for (int i = 0; i < 16; ++i) expect[16 * unit + i] = block[i] ^ t[i];
    const uint8_t carry = t[15] >> 7;
    for (int i = 15; i > 0; --i) t[i] = uint8_t(t[i] << 1 | t[i - 1] >> 7);
    t[0] = uint8_t(t[0] << 1 ^ (carry ? 0x87 : 0));
  }
  EXPECT_EQ(bytes(buf, buf + 32), bytes(expect, expect + 32));
}

TEST(ContainerCrypt, KeyRecordRules) {
  crypt_ref a, b;
  uint8_t record[96];
  unlock_pair(a, b, record);
  EXPECT_EQ(ciso_le::get32(record + ciso_key::iterations), 2000u);
  EXPECT_EQ(bytes(record + 64, record + 96), bytes(32, 0));
  EXPECT_EQ(b->unlock("wrong", record), werr::access_denied);
  EXPECT_EQ(b->unlock("", record), werr::access_denied);
  EXPECT_EQ(b->unlock(nullptr, record), werr::access_denied);
  EXPECT_EQ(a->make_key_record("", record + 0), werr::access_denied);

  ASSERT_EQ(a->make_key_record("secret", record), 0u);
  uint8_t limit[96];
  memcpy(limit, record, 96);
  ciso_le::put32(limit + ciso_key::iterations, 100001);
  EXPECT_EQ(b->unlock("secret", limit), werr::bad_format);
  EXPECT_EQ(b->unlock("wrong", limit), werr::bad_format);  // refused before any derivation
  ciso_le::put32(limit + ciso_key::iterations, 100000);
  EXPECT_EQ(b->unlock("secret", limit), werr::access_denied);  // accepted, but the check value is for 2000
}

TEST(ContainerCrypt, OpenAsksForPasswordsUntilOneFits) {
  const bytes media = make_media(9000);
  const auto parts = write_container(settings(2048, ciso::compress_lzma, ciso::hash_sha256, "right"), media);
  {
    reader_ref r;
    EXPECT_EQ(open_memory(parts[0], &r), werr::access_denied);  // no password source
  }
  {
    Passwords pw({"wrong", "", "also wrong"});
    reader_ref r;
    EXPECT_EQ(open_memory(parts[0], &r, &pw), werr::access_denied);
    EXPECT_EQ(pw.asked(), 3u);
  }
  {
    Passwords pw({"wrong", "right"});
    reader_ref r;
    ASSERT_EQ(open_memory(parts[0], &r, &pw), 0u);
    bytes got(media.size());
    ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
    EXPECT_EQ(got, media);
  }
  {
    bytes bad = parts[0];  // the key record's iteration count past the limit
    uint8_t* rec = bad.data() + bad.size() - 64 - 96;
    ciso_le::put32(rec + ciso_key::iterations, 100001);
    ciso_le::put32(rec + 4, crc32_of(rec + 8, 88));
    Passwords pw({"right"});
    reader_ref r;
    EXPECT_EQ(open_memory(bad, &r, &pw), werr::bad_format);
  }
}

}  // namespace
