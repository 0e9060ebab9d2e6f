// RSA key import from every DER and PEM form openssl writes, export back to
// the same bytes, the key id, malformed structures, and the DER writer and
// reader on their own.
#include <gtest/gtest.h>

#include <cstring>

#include "crypto/der.h"
#include "crypto/digest.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/rsa_fixture.h"

namespace {

// Hashes the whole buffer and returns 20 bytes as hex. The tests compare this digest of the
// RSA-form public DER with a key's id, in both its byte and its text form.
std::string sha1_hex(const std::vector<uint8_t>& data) {
  digest_ref d;
  EXPECT_EQ(sha1_create(d.put()), 0u);
  d->update(data.data(), data.size());
  uint8_t out[20];
  d->finish(out, 20);
  return hex(out, 20);
}

std::string text_of(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

// A 2048-byte buffer leaves ample room: the layout noted below gives 4 + 0x10a = 270 bytes for
// this key. The buffer is trimmed to the length actually written.
std::vector<uint8_t> export_public(const rsa_public_key_t& key) {
  std::vector<uint8_t> out(2048);
  size_t len = 0;
  EXPECT_EQ(rsa_public_to_der(key, out.data(), out.size(), &len), 0u);
  out.resize(len);
  return out;
}

// Both public DER layouts and both PEM forms must export to the same RSA-form bytes. Both private
// imports must export to the traditional private DER and carry the same id as the public key.
TEST(RsaKeys, EveryOpensslFormImportsToTheSameKey) {
  REQUIRE_RSA_FIXTURES();
  const auto rsa_public = fixture("pub2048.rsa.der");
  const std::string id = sha1_hex(rsa_public);
  for (const char* name : {"pub2048.rsa.der", "pub2048.spki.der"}) {
    public_key_ref key(name);
    ASSERT_TRUE(key.key);
    EXPECT_EQ(export_public(*key), rsa_public) << name;
    EXPECT_EQ(hex(key.key->id.bytes, 20), id) << name;
    EXPECT_EQ(std::string(key.key->id.hex), id) << name;
  }
  for (const char* name : {"pub2048.rsa.pem", "pub2048.pem"}) {
    const std::string pem = text_of(fixture(name));
    rsa_public_key_t* key = nullptr;
    ASSERT_EQ(rsa_public_from_pem(pem.data(), pem.size(), &key), 0u) << name;
    EXPECT_EQ(export_public(*key), rsa_public) << name;
    rsa_public_release(key);
  }
  const auto traditional = fixture("key2048.rsa.der");
  // The private key exports in the traditional form even when it was read from the PKCS#8 file.
  for (const char* name : {"key2048.rsa.der", "key2048.p8.der"}) {
    private_key_ref key(name);
    ASSERT_TRUE(key.key);
    std::vector<uint8_t> out(4096);
    size_t len = 0;
    ASSERT_EQ(rsa_private_to_der(*key, out.data(), out.size(), &len), 0u);
    out.resize(len);
    EXPECT_EQ(out, traditional) << name;
    EXPECT_EQ(std::string(key.key->id.hex), id) << name;
    // Deriving the public half from a private key gives the same bytes and id as importing the
    // public fixture directly.
    rsa_public_key_t* half = nullptr;
    ASSERT_EQ(rsa_public_of(*key, &half), 0u);
    EXPECT_EQ(export_public(*half), rsa_public) << name;
    EXPECT_EQ(std::string(half->id.hex), id) << name;
    rsa_public_release(half);
    size_t need = 0;
    // With one byte too little room the export fails, yet it still writes the full length it needs
    // into need.
    EXPECT_EQ(rsa_private_to_der(*key, out.data(), len - 1, &need), 39u);
    EXPECT_EQ(need, len);
  }
}

TEST(RsaKeys, PemBodyBoundaries) {
  REQUIRE_RSA_FIXTURES();
  const auto expected = fixture("pub2048.rsa.der");
  const std::string spki_pem = text_of(fixture("pub2048.pem")), rsa_pem = text_of(fixture("pub2048.rsa.pem"));
  // Keeps the text from just after the first newline, which ends the BEGIN line, up to the END
  // marker, leaving bare base64 with no markers.
  auto body_of = [](const std::string& pem) {
    const size_t start = pem.find('\n') + 1;
    return pem.substr(start, pem.find("-----END") - start);
  };
  struct {
    const char* what;
    std::string text;
  } const cases[] = {
      {"text around the block", "key follows\r\n" + rsa_pem + "trailing words\n"},
      {"no end line", rsa_pem.substr(0, rsa_pem.find("-----END"))},
      {"no markers at all", body_of(spki_pem)},
      {"RSA begin line preferred over a later public key line", rsa_pem + "-----BEGIN PUBLIC KEY-----\nAAAA\n"},
  };
  // Each of these variations must still import as exactly the expected key.
  for (const auto& c : cases) {
    rsa_public_key_t* key = nullptr;
    ASSERT_EQ(rsa_public_from_pem(c.text.data(), c.text.size(), &key), 0u) << c.what;
    EXPECT_EQ(export_public(*key), expected) << c.what;
    rsa_public_release(key);
  }
  // Only len bytes are read: a cut inside the body breaks the DER.
  rsa_public_key_t* key = reinterpret_cast<rsa_public_key_t*>(1);
  // 100 bytes ends inside the base64 body, so decoding yields a truncated DER. That gives the same
  // code the malformed-structure cases expect, and the pointer preset to 1 must come back null.
  EXPECT_EQ(rsa_public_from_pem(rsa_pem.data(), 100, &key), 11u);
  EXPECT_EQ(key, nullptr);
  // A BEGIN line with no body at all is refused the same way.
  EXPECT_EQ(rsa_public_from_pem("-----BEGIN PUBLIC KEY-----", 26, &key), 11u);
}

TEST(RsaKeys, MalformedStructuresAreBadFormat) {
  REQUIRE_RSA_FIXTURES();
  const auto pub = fixture("pub2048.rsa.der"), priv = fixture("key2048.rsa.der");
  // These helpers take the vector by value, so each case alters its own copy and the fixtures stay
  // intact.
  auto changed = [](std::vector<uint8_t> v, size_t at, uint8_t value) {
    v[at] = value;
    return v;
  };
  auto cut = [](std::vector<uint8_t> v, size_t len) {
    v.resize(len);
    return v;
  };
  auto plus = [](std::vector<uint8_t> v, uint8_t extra) {
    v.push_back(extra);
    return v;
  };
  // pub: 30 82 01 0a | 02 82 01 01 00 <modulus> | 02 03 01 00 01
  struct {
    const char* what;
    std::vector<uint8_t> der;
    // Chooses which reader gets the bytes, so that each form is also tried as the other kind.
    bool is_private;
  } const cases[] = {
      {"empty", {}, false},
      {"truncated", cut(pub, pub.size() - 1), false},
      {"trailing byte", plus(pub, 0), false},
      {"wrong outer tag", changed(pub, 0, 0x31), false},
      {"indefinite length", changed(pub, 1, 0x80), false},
      {"five length bytes", changed(pub, 1, 0x85), false},
      {"length past the end", changed(pub, 3, 0x0b), false},
      {"negative modulus", changed(pub, 8, 0x80), false},
      {"even modulus", changed(pub, 8 + 256, uint8_t(pub[8 + 256] & 0xFE)), false},
      {"zero exponent", unhex("300602010302010000"), false},
      {"exponent missing", unhex("3003020103"), false},
      {"private key as public", priv, false},
      {"public key as private", pub, true},
      {"version 1", changed(priv, 6, 1), true},
      {"truncated private", cut(priv, priv.size() - 3), true},
      {"primes do not make the modulus", [] {
         // Flipping bit 1 of p's lowest limb keeps p odd but breaks p*q = n. The writer still
         // exports the key, and only the reader rejects it.
         private_key_ref key("key2048.rsa.der");
         key.key->p.limb[0] ^= 2;  // still odd
         std::vector<uint8_t> der(4096);
         size_t len = 0;
         EXPECT_EQ(rsa_private_to_der(*key, der.data(), der.size(), &len), 0u);
         der.resize(len);
         return der;
       }(), true},
  };
  for (const auto& c : cases) {
    if (c.is_private) {
      // The pointer is preset to 1 so the test can check that a failed read writes null and does
      // not leave the old value.
      rsa_private_key_t* key = reinterpret_cast<rsa_private_key_t*>(1);
      EXPECT_EQ(rsa_private_from_der(c.der.data(), c.der.size(), &key), 11u) << c.what;
      EXPECT_EQ(key, nullptr) << c.what;
    } else {
      rsa_public_key_t* key = reinterpret_cast<rsa_public_key_t*>(1);
      EXPECT_EQ(rsa_public_from_der(c.der.data(), c.der.size(), &key), 11u) << c.what;
      EXPECT_EQ(key, nullptr) << c.what;
    }
  }
}

TEST(Der, WriterEncodesEachKind) {
  mp_int n128;
  // 0x80 has its top bit set, so the writer must add a leading 00 byte to keep the integer
  // positive.
  mp_from_be(&n128, unhex("80").data(), 1);
  uint8_t out[64];
  // der_encode returns the encoded length, so hex prints exactly the bytes written.
  auto enc = [&](const der_value& v) { return hex(out, der_encode(v, out, sizeof out)); };
  EXPECT_EQ(enc(der_int(uint64_t(0))), "020100");
  EXPECT_EQ(enc(der_int(uint64_t(127))), "02017f");
  EXPECT_EQ(enc(der_int(n128)), "02020080");  // a sign byte keeps it positive
  EXPECT_EQ(enc(der_oid("2.16.840.1.101.3.4.2.1")), "0609608648016503040201");
  EXPECT_EQ(enc(der_null()), "0500");
  EXPECT_EQ(enc(der_utc_time(2026, 12, 13, 3, 5, 5)), "170d3236313231333033303530355a");
  EXPECT_EQ(enc(der_seq({der_oid("2.16.840.1.101.3.4.2.1"), der_null()})), "300d06096086480165030402010500");
  // A long-form length, and a buffer too short: the full length is still reported.
  std::vector<uint8_t> big(200, 7);
  // 200 content bytes take a long-form length 81 c8, so 1 + 2 + 200 = 203. The 64-byte buffer is
  // too small, and a null buffer works as a size query.
  EXPECT_EQ(der_encode(der_octets(big.data(), big.size()), out, sizeof out), 203u);
  EXPECT_EQ(der_encode(der_octets(big.data(), big.size()), nullptr, 0), 203u);
  // Each of these is refused: no arcs, a single arc, a first arc above 2, a second arc of 40 or
  // more under arc 1, an empty arc, non-digits, and 18446744073709551616 (2^64), which overflows
  // 64 bits.
  for (const char* bad : {"", "1", "3.1", "1.40", "1..2", "1.2.", "a.b", "1.2.18446744073709551616"})
    EXPECT_EQ(der_encode(der_oid(bad), out, sizeof out), 0u) << bad;
}

TEST(Der, OidsReadBackAsDottedText) {
  // 2.999 puts 2*40+999 = 1079 into the first subidentifier, and 2^64-1 is the largest arc that
  // fits.
  for (const char* oid : {"1.3.14.3.2.26", "2.16.840.1.101.3.4.2.3", "1.2.840.113549.1.1.1", "2.999.18446744073709551615"}) {
    uint8_t buf[64];
    const size_t len = der_encode(der_oid(oid), buf, sizeof buf);
    ASSERT_NE(len, 0u) << oid;
    der_cursor c(buf, len);
    char text[64];
    ASSERT_TRUE(c.read_oid(text, sizeof text)) << oid;
    EXPECT_STREQ(text, oid);
    EXPECT_TRUE(c.empty());
    der_cursor again(buf, len);
    // A buffer of exactly strlen characters leaves no room for the terminator, so the read must
    // fail.
    EXPECT_FALSE(again.read_oid(text, std::strlen(oid))) << "no room for the terminator";
  }
  // An arc whose last byte still has its continuation bit set.
  const auto open_arc = unhex("06022a86");
  der_cursor c(open_arc.data(), open_arc.size());
  char text[64];
  EXPECT_FALSE(c.read_oid(text, sizeof text));
}

}  // namespace
