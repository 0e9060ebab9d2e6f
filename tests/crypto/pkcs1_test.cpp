// RSA with PKCS #1 against openssl in both directions, and crafted padding
// blocks for each error the paddings report.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>

#include "crypto/digest.h"
#include "crypto/mgf1.h"
#include "crypto/pkcs1.h"
#include "tests/crypto/hex.h"
#include "tests/crypto/rsa_fixture.h"

namespace {

// Hash algorithms are passed to rsa_sign and rsa_verify by OID text.
constexpr const char* kSha256 = "2.16.840.1.101.3.4.2.1";
constexpr const char* kSha1 = "1.3.14.3.2.26";

// The default capacity of 512 exceeds any modulus used here. On error the result is empty, so a
// failed decryption never compares equal to a message.
std::vector<uint8_t> decrypt(const rsa_private_key_t& key, const std::vector<uint8_t>& cipher, uint32_t* err,
                             size_t cap = 512) {
  std::vector<uint8_t> out(cap);
  size_t len = 0;
  *err = rsa_decrypt(key, cipher.data(), cipher.size(), out.data(), cap, &len);
  out.resize(*err ? 0 : len);
  return out;
}

// The ciphertext that decrypts to the raw block `em` (em^e mod n).
std::vector<uint8_t> cipher_of_block(const rsa_public_key_t& key, const std::vector<uint8_t>& em) {
  // Runs the bare public operation with no padding, so `em` must already be the modulus length and
  // below the modulus.
  std::vector<uint8_t> c(em.size());
  EXPECT_EQ(rsa_public_op(key, em.data(), c.data()), 0u);
  return c;
}

// The signature whose public operation gives the raw block `em`.
std::vector<uint8_t> signature_of_block(const rsa_private_key_t& key, const std::vector<uint8_t>& em) {
  // Runs the bare private operation on `em`, so the signature's public operation gives `em` back
  // unchanged.
  std::vector<uint8_t> s(em.size());
  EXPECT_EQ(rsa_private_op(key, em.data(), s.data()), 0u);
  return s;
}

// 00 <type> <fill bytes> 00 <payload>, the modulus length long.
std::vector<uint8_t> block(size_t k, uint8_t type, uint8_t fill, const std::vector<uint8_t>& payload) {
  // The separator sits just before the payload. For k = 256 and a 2-byte payload: em[253] = 0, the
  // payload fills 254..255 and the fill covers bytes 2..252, 251 bytes.
  std::vector<uint8_t> em(k, fill);
  em[0] = 0, em[1] = type;
  em[k - payload.size() - 1] = 0;
  std::copy(payload.begin(), payload.end(), em.end() - std::ptrdiff_t(payload.size()));
  return em;
}

// 00 <type> and then `fill` to the end: no separator.
std::vector<uint8_t> unseparated(size_t k, uint8_t type, uint8_t fill) {
  std::vector<uint8_t> em(k, fill);
  em[0] = 0, em[1] = type;
  return em;
}

// The same rsa_decrypt call handles both the v1.5 and the OAEP ciphertext, so the padding is
// worked out from the decrypted block.
TEST(Pkcs1, DecryptsOpensslCiphertexts) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.p8.der");
  for (const char* name : {"ct_v15.bin", "ct_oaep.bin"}) {
    uint32_t err;
    EXPECT_EQ(decrypt(*key, fixture(name), &err), fixture("msg.bin")) << name;
    EXPECT_EQ(err, 0u) << name;
  }
}

// The last argument to rsa_verify is the PSS salt length, here 32; v1.5 and PSS signatures go
// through the same call. A changed digest must give 5, while a damaged signature only has to fail
// with some error.
TEST(Pkcs1, VerifiesOpensslSignatures) {
  REQUIRE_RSA_FIXTURES();
  const auto digest = fixture("digest.bin");
  auto other = digest;
  other[0] ^= 1;
  for (const char* bits : {"2048", "1025"}) {
    public_key_ref key(std::string("pub") + bits + ".spki.der");
    for (const char* kind : {"v15", "pss"}) {
      SCOPED_TRACE(std::string(kind) + " " + bits);
      const auto sig = fixture(std::string("sig_") + kind + "_" + bits + ".bin");
      EXPECT_EQ(rsa_verify(*key, kSha256, digest.data(), 32, sig.data(), sig.size(), 32), 0u);
      EXPECT_EQ(rsa_verify(*key, kSha256, other.data(), 32, sig.data(), sig.size(), 32), 5u);
      auto damaged = sig;
      damaged[damaged.size() / 2] ^= 0x10;
      EXPECT_NE(rsa_verify(*key, kSha256, digest.data(), 32, damaged.data(), damaged.size(), 32), 0u);
    }
    // A PSS signature checked with the wrong salt length does not verify.
    const auto pss = fixture(std::string("sig_pss_") + bits + ".bin");
    EXPECT_NE(rsa_verify(*key, kSha256, digest.data(), 32, pss.data(), pss.size(), 20), 0u);
  }
}

// An OAEP block (SHA-256, empty label) for msg under the given seed.
std::vector<uint8_t> oaep_block(size_t k, const std::vector<uint8_t>& seed, const std::vector<uint8_t>& msg) {
  // Layout for SHA-256: em[0] = 0, the seed at bytes 1..32, and DB from byte 33 holding the label
  // hash, zeros, a 01 byte and the message. DB is masked with the plain seed first and then the
  // seed with the masked DB; the reverse order would give a block the decoder cannot unmask.
  std::vector<uint8_t> em(k, 0);
  uint8_t* masked_seed = em.data() + 1;
  uint8_t* db = em.data() + 33;
  const size_t db_len = k - 33;
  sha256(db, "", 0);
  db[db_len - msg.size() - 1] = 1;
  std::copy(msg.begin(), msg.end(), db + db_len - msg.size());
  std::copy(seed.begin(), seed.end(), masked_seed);
  EXPECT_EQ(mgf1_xor(sha256_create, masked_seed, 32, db, db_len), 0u);
  EXPECT_EQ(mgf1_xor(sha256_create, db, db_len, masked_seed, 32), 0u);
  return em;
}

// The shape a v1.5 type 2 block is recognised by.
bool looks_like_v15(const std::vector<uint8_t>& em) {
  // Matches a v1.5 type 2 block: 00 02 then at least eight bytes before the first zero.
  if (em[0] != 0 || em[1] != 2) return false;
  const auto sep = std::find(em.begin() + 2, em.end(), 0);
  return sep != em.end() && sep - em.begin() - 2 >= 8;
}

// About one OAEP block in 450 also passes for a v1.5 block; it must still
// decrypt to its message, not to the noise after its first zero byte.
TEST(Pkcs1, OaepBlockShapedLikeV15DecryptsAsOaep) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.rsa.der");
  public_key_ref pub("pub2048.spki.der");
  const auto msg = fixture("msg.bin");
  std::vector<uint8_t> seed(32, 0), em;
  // Tries seeds, writing a counter into the first four bytes, until the OAEP block happens to look
  // like v1.5; the assignment inside the condition builds each candidate before it is tested.
  for (uint32_t n = 0; !looks_like_v15(em = oaep_block(256, seed, msg)); ++n)
    std::memcpy(seed.data(), &n, sizeof n);
  uint32_t err;
  EXPECT_EQ(decrypt(*key, cipher_of_block(*pub, em), &err), msg);
  EXPECT_EQ(err, 0u);
}

#ifndef _WIN32
// openssl reads what we write: the native build can run it.
std::vector<uint8_t> run_openssl(const std::string& args, const std::vector<uint8_t>& input, int* status) {
  // The input goes to ours.in and any old ours.out is removed first, so a failed run gives an
  // empty result. openssl runs in the fixture directory with stderr discarded; *status is what
  // std::system returns.
  const std::string in = fixture_path("ours.in"), out = fixture_path("ours.out");
  std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(input.data()), std::streamsize(input.size()));
  std::remove(out.c_str());
  const std::string cmd = "cd '" + fixture_path("") + "' && openssl pkeyutl " + args + " -in ours.in -out ours.out 2>/dev/null";
  *status = std::system(cmd.c_str());
  std::ifstream result(out, std::ios::binary);
  return std::vector<uint8_t>((std::istreambuf_iterator<char>(result)), std::istreambuf_iterator<char>());
}

// Our v1.5 ciphertext must decrypt under openssl, and our SHA-256 signature, written to ours.sig,
// must verify there.
TEST(Pkcs1, OpensslDecryptsAndVerifiesOurOutput) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.rsa.der");
  public_key_ref pub("pub2048.rsa.der");
  const auto msg = fixture("msg.bin"), digest = fixture("digest.bin");
  uint8_t out[256];
  size_t len;
  ASSERT_EQ(rsa_encrypt(*pub, msg.data(), msg.size(), out, sizeof out, &len), 0u);
  int status;
  EXPECT_EQ(run_openssl("-decrypt -inkey key2048.pem -pkeyopt rsa_padding_mode:pkcs1", {out, out + len}, &status), msg);
  EXPECT_EQ(status, 0);

  ASSERT_EQ(rsa_sign(*key, kSha256, digest.data(), 32, out, sizeof out, &len), 0u);
  std::ofstream(fixture_path("ours.sig"), std::ios::binary).write(reinterpret_cast<const char*>(out), std::streamsize(len));
  run_openssl("-verify -pubin -inkey pub2048.pem -pkeyopt digest:sha256 -sigfile ours.sig", digest, &status);
  EXPECT_EQ(status, 0);
  // Our v1.5 signature is deterministic: it equals openssl's own.
  EXPECT_EQ(hex(out, len), hex(fixture("sig_v15_2048.bin")));
}
#endif

// 245 = 256 - 11, the longest message v1.5 encryption takes for a 2048-bit key. Random padding
// makes two encryptions of it differ.
TEST(Pkcs1, RoundTripsAndRandomPadding) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.rsa.der");
  public_key_ref pub("pub2048.spki.der");
  const std::vector<uint8_t> msg(245, 0x5A);  // the longest message: k - 11
  uint8_t c1[256], c2[256];
  size_t len;
  ASSERT_EQ(rsa_encrypt(*pub, msg.data(), msg.size(), c1, sizeof c1, &len), 0u);
  ASSERT_EQ(rsa_encrypt(*pub, msg.data(), msg.size(), c2, sizeof c2, &len), 0u);
  EXPECT_NE(hex(c1, 256), hex(c2, 256));
  uint32_t err;
  EXPECT_EQ(decrypt(*key, {c1, c1 + 256}, &err), msg);
  EXPECT_EQ(err, 0u);

  // The block under the ciphertext: 00 02, eight non-zero bytes, 00, message.
  const std::vector<uint8_t> short_msg{1, 2, 3};
  // For a 3-byte message: em[252] is the separator and bytes 2..251, 250 of them, must all be
  // non-zero.
  ASSERT_EQ(rsa_encrypt(*pub, short_msg.data(), 3, c1, sizeof c1, &len), 0u);
  uint8_t em[256];
  ASSERT_EQ(rsa_private_op(*key, c1, em), 0u);
  EXPECT_EQ(em[0], 0);
  EXPECT_EQ(em[1], 2);
  for (size_t i = 2; i < 252; ++i) ASSERT_NE(em[i], 0) << i;
  EXPECT_EQ(hex(em + 252, 4), "00010203");

  const auto digest = fixture("digest.bin");
  // With SHA-1 the digest is 20 bytes, and verification passes a salt length of 0.
  ASSERT_EQ(rsa_sign(*key, kSha1, digest.data(), 20, c1, sizeof c1, &len), 0u);
  EXPECT_EQ(rsa_verify(*pub, kSha1, digest.data(), 20, c1, len, 0), 0u);
}

// Each case must be refused with 39 or 87 before any output is written.
TEST(Pkcs1, EncryptAndSignRefuseWhatDoesNotFit) {
  REQUIRE_RSA_FIXTURES();
  public_key_ref pub("pub2048.rsa.der");
  public_key_ref odd_pub("pub1025.rsa.der");
  private_key_ref key("key2048.rsa.der");
  private_key_ref odd_key("key1025.rsa.der");
  const std::vector<uint8_t> msg(246, 1);
  uint8_t out[300];
  size_t len;
  // The 129-byte modulus of the 1025-bit key is refused for encryption and for decryption alike,
  // each with 39.
  EXPECT_EQ(rsa_encrypt(*pub, msg.data(), 246, out, sizeof out, &len), 39u);      // k - 10 bytes
  EXPECT_EQ(rsa_encrypt(*pub, msg.data(), 10, out, 255, &len), 39u);              // output short
  EXPECT_EQ(rsa_encrypt(*odd_pub, msg.data(), 10, out, sizeof out, &len), 39u);   // 129-byte modulus
  uint32_t err;
  decrypt(*odd_key, std::vector<uint8_t>(129, 1), &err);
  EXPECT_EQ(err, 39u);
  // 255 bytes of output is one short of the modulus; a 240-byte digest leaves no room for the
  // DigestInfo and padding; an unknown OID gives 87.
  EXPECT_EQ(rsa_sign(*key, kSha256, msg.data(), 32, out, 255, &len), 39u);
  EXPECT_EQ(rsa_sign(*key, kSha256, msg.data(), 240, out, sizeof out, &len), 39u);  // DigestInfo too long
  EXPECT_EQ(rsa_sign(*key, "2.16.x", msg.data(), 32, out, sizeof out, &len), 87u);
}

// `seven` has its zero at byte 9, one byte too early for the eight required padding bytes.
TEST(Pkcs1, DecryptPaddingErrors) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.rsa.der");
  public_key_ref pub("pub2048.rsa.der");
  const std::vector<uint8_t> msg{'h', 'i'}, longest(245, 'm');
  std::vector<uint8_t> seven(256, 0);  // 00 02, seven non-zero bytes, 00 ...
  seven[1] = 2;
  std::memset(seven.data() + 2, 0x11, 7);
  seven[255] = 'x';
  struct {
    const char* what;
    std::vector<uint8_t> em, expected;
    size_t cap;
    uint32_t err;
  } const cases[] = {
      {"eight padding bytes", block(256, 2, 0x11, longest), longest, 512, 0},
      {"short message", block(256, 2, 0x11, msg), msg, 512, 0},
      {"seven padding bytes", seven, {}, 512, 11},
      {"no separator", unseparated(256, 2, 0x11), {}, 512, 11},
      {"type 1 block", block(256, 1, 0xFF, msg), {}, 512, 11},
      {"message longer than the output", block(256, 2, 0x11, msg), {}, 1, 39},
  };
  // A longest message leaves exactly eight fill bytes (separator at 256 - 245 - 1 = 10). A
  // capacity of 1 is too small for the 2-byte message and gives 39.
  for (const auto& c : cases) {
    uint32_t err;
    const auto got = decrypt(*key, cipher_of_block(*pub, c.em), &err, c.cap);
    EXPECT_EQ(err, c.err) << c.what;
    EXPECT_EQ(got, c.expected) << c.what;
  }
  uint32_t err;
  // A ciphertext of 255 bytes has the wrong length (87); 256 bytes of 0xFF is not below the
  // modulus (11).
  decrypt(*key, std::vector<uint8_t>(255, 1), &err);
  EXPECT_EQ(err, 87u);  // not the modulus length
  decrypt(*key, std::vector<uint8_t>(256, 0xFF), &err);
  EXPECT_EQ(err, 11u);  // not below the modulus
}

TEST(Pkcs1, VerifyPaddingCases) {
  REQUIRE_RSA_FIXTURES();
  private_key_ref key("key2048.rsa.der");
  public_key_ref pub("pub2048.rsa.der");
  const auto digest = fixture("digest.bin");
  // The DigestInfo prefix for SHA-256 followed by the 32-byte digest.
  std::vector<uint8_t> info = unhex("3031300d060960864801650304020105000420");
  info.insert(info.end(), digest.begin(), digest.end());
  std::vector<uint8_t> info_md5_oid = unhex("3020300c06082a864886f70d020505000410");  // other algorithm, same digest
  info_md5_oid[1] = 0x30, info_md5_oid[17] = 0x20;  // lengths for a 32-byte digest
  info_md5_oid.insert(info_md5_oid.end(), digest.begin(), digest.end());
  // Appends one byte after the payload, so the digest no longer ends the block.
  auto with_tail = [](std::vector<uint8_t> v) {
    v.push_back(0x42);
    return v;
  };
  auto other = digest;
  other[31] ^= 1;
  // Each case signs a raw block and checks the result rsa_verify gives for the SHA-256 digest: 0
  // to accept, 5 for a wrong or misplaced digest, 11 for a block of the wrong type.
  struct {
    const char* what;
    std::vector<uint8_t> em;
    uint32_t err;
  } const cases[] = {
      {"DigestInfo", block(256, 1, 0xFF, info), 0},
      {"DigestInfo naming another algorithm", block(256, 1, 0xFF, info_md5_oid), 0},
      {"bare digest", block(256, 1, 0xFF, digest), 0},
      {"DigestInfo over another digest", block(256, 1, 0xFF, [&] {
         // Changes the last byte of the DigestInfo, which is the last digest byte.
         auto v = info;
         v.back() ^= 1;
         return v;
       }()), 5},
      {"bare digest followed by a byte", block(256, 1, 0xFF, with_tail(digest)), 5},
      {"DigestInfo followed by a byte", block(256, 1, 0xFF, with_tail(info)), 5},
      {"bare other digest", block(256, 1, 0xFF, other), 5},
      {"type 2 block", block(256, 2, 0xFF, info), 11},
  };
  for (const auto& c : cases) {
    const auto sig = signature_of_block(*key, c.em);
    EXPECT_EQ(rsa_verify(*pub, kSha256, digest.data(), 32, sig.data(), sig.size(), 32), c.err) << c.what;
  }
  // Seven 0xFF bytes: the padding is short.
  std::vector<uint8_t> seven(256, 0);
  seven[1] = 1;
  std::memset(seven.data() + 2, 0xFF, 7);
  std::memcpy(seven.data() + 256 - 32, digest.data(), 32);
  const auto sig = signature_of_block(*key, seven);
  EXPECT_EQ(rsa_verify(*pub, kSha256, digest.data(), 32, sig.data(), 256, 32), 11u);
  // A signature one byte shorter than the modulus, or an unknown hash OID, gives 87 before any
  // padding is checked.
  EXPECT_EQ(rsa_verify(*pub, kSha256, digest.data(), 32, sig.data(), 255, 32), 87u);
  EXPECT_EQ(rsa_verify(*pub, "1.2.3", digest.data(), 32, sig.data(), 256, 32), 87u);
}

// The modulus is a single byte, too small for any padding: verification gives 11 and encryption
// 39. The key from rsa_public_from_der is freed with rsa_public_release.
TEST(Pkcs1, ModulusTooSmallForAnyPaddingIsRefused) {
  const auto der = unhex("3006020177020103");  // n = 119, e = 3: a one-byte block
  rsa_public_key_t* key = nullptr;
  ASSERT_EQ(rsa_public_from_der(der.data(), der.size(), &key), 0u);
  const uint8_t sig[1] = {2}, digest[32] = {};
  EXPECT_EQ(rsa_verify(*key, kSha256, digest, 32, sig, 1, 32), 11u);
  uint8_t out[8];
  size_t len;
  EXPECT_EQ(rsa_encrypt(*key, digest, 1, out, sizeof out, &len), 39u);
  rsa_public_release(key);
}

}  // namespace
