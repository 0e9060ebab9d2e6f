// PKCS #1 padding and unpadding around the raw RSA operations.
#include "crypto/pkcs1.h"

#include <cstring>
#include <new>

#include "base/errors.h"
#include "crypto/bytes.h"
#include "crypto/der.h"
#include "crypto/digest.h"
#include "crypto/mgf1.h"
#include "crypto/random.h"

namespace {

constexpr size_t kMaxModulusBytes = kMpMaxModulusLimbs * 8;
constexpr size_t kMinPadding = 8;

// A modulus-sized buffer on the heap, wiped when it goes.
class block_c {
 public:
  explicit block_c(size_t len) : p_(new (std::nothrow) uint8_t[len]), len_(len) {}
  ~block_c() {
    if (p_) crypto_bytes::wipe(p_, len_);
    delete[] p_;
  }
  block_c(const block_c&) = delete;
  block_c& operator=(const block_c&) = delete;
  uint8_t* get() const { return p_; }
  size_t size() const { return len_; }

 private:
  uint8_t* p_;
  size_t len_;
};

uint32_t copy_out(const uint8_t* msg, size_t len, void* out, size_t cap, size_t* out_len) {
  if (len > cap) return werr::insufficient_buffer;
  std::memcpy(out, msg, len);
  *out_len = len;
  return werr::ok;
}

// Random bytes none of which is zero; zeros are redrawn one at a time.
uint32_t nonzero_random(uint8_t* p, size_t len) {
  if (const uint32_t err = random_bytes(p, len)) return err;
  for (size_t i = 0; i < len; ++i)
    while (!p[i])
      if (const uint32_t err = random_bytes(p + i, 1)) return err;
  return werr::ok;
}

// 00 02 PS 00 M with at least eight non-zero padding bytes.
uint32_t unpad_v15_type2(const block_c& em, void* out, size_t cap, size_t* out_len) {
  const uint8_t* p = em.get();
  const size_t k = em.size();
  if (p[0] != 0 || p[1] != 2) return werr::bad_format;
  size_t sep = 2;
  while (sep < k && p[sep]) ++sep;
  if (sep == k || sep - 2 < kMinPadding) return werr::bad_format;
  return copy_out(p + sep + 1, k - sep - 1, out, cap, out_len);
}

// Y || maskedSeed || maskedDB with DB = lHash || 00..00 || 01 || M.
uint32_t unpad_oaep(const block_c& em, void* out, size_t cap, size_t* out_len) {
  constexpr size_t h = 32;
  uint8_t* p = em.get();
  const size_t k = em.size();
  uint8_t label_hash[h];
  sha256(label_hash, "", 0);
  uint8_t* seed = p + 1;
  uint8_t* db = p + 1 + h;
  const size_t db_len = k - 1 - h;
  if (const uint32_t err = mgf1_xor(sha256_create, db, db_len, seed, h)) return err;
  if (const uint32_t err = mgf1_xor(sha256_create, seed, h, db, db_len)) return err;
  if (p[0] != 0 || std::memcmp(db, label_hash, h) != 0) return werr::bad_format;
  size_t i = h;
  while (i < db_len && db[i] == 0) ++i;
  if (i == db_len || db[i] != 1) return werr::bad_format;
  return copy_out(db + i + 1, db_len - i - 1, out, cap, out_len);
}

// The DigestInfo of a signature: SEQUENCE { AlgorithmIdentifier, OCTET STRING }
// filling the rest of the block exactly.
bool digest_info_holds(const uint8_t* p, size_t len, const void* digest, size_t digest_len) {
  der_cursor top(p, len), seq, algorithm, octets;
  return top.read(der_tag::sequence, &seq) && top.empty() && seq.read(der_tag::sequence, &algorithm) &&
         seq.read(der_tag::octet_string, &octets) && seq.empty() && octets.size() == digest_len &&
         std::memcmp(octets.data(), digest, digest_len) == 0;
}

// 00 01 FF..FF 00 T: 0 on a match, 5 for a well-formed block over something
// else, 11 when the block is not type 1. The payload must be exactly the
// DigestInfo or exactly the digest: trailing bytes would let a forger with a
// small exponent hide garbage there.
uint32_t check_v15_type1(const block_c& em, const void* digest, size_t digest_len) {
  const uint8_t* p = em.get();
  const size_t k = em.size();
  if (k < 3 + kMinPadding || p[0] != 0 || p[1] != 1) return werr::bad_format;
  size_t sep = 2;
  while (sep < k && p[sep] == 0xFF) ++sep;
  if (sep == k || p[sep] != 0 || sep - 2 < kMinPadding) return werr::bad_format;
  const uint8_t* t = p + sep + 1;
  const size_t t_len = k - sep - 1;
  if (digest_info_holds(t, t_len, digest, digest_len)) return werr::ok;
  if (t_len == digest_len && std::memcmp(t, digest, digest_len) == 0) return werr::ok;
  return werr::access_denied;
}

// EMSA-PSS verification with emBits = modulus bits - 1: 0 on a match, 5 for
// a digest that does not match, 11 for a block that is not PSS-shaped.
uint32_t check_pss(const block_c& em, size_t mod_bits, digest_ctor ctor, const void* digest, size_t h,
                   size_t salt_len) {
  const size_t em_bits = mod_bits - 1, em_len = (em_bits + 7) / 8;
  uint8_t* p = em.get();
  if (em_len < em.size()) {  // the modulus fills its top byte with one bit: the block starts with a zero
    if (p[0] != 0) return werr::bad_format;
    ++p;
  }
  if (em_len < h + 2 || salt_len > em_len - h - 2 || p[em_len - 1] != 0xBC) return werr::bad_format;
  const size_t db_len = em_len - h - 1;
  uint8_t* db = p;
  const uint8_t* hash = p + db_len;
  const uint8_t top_mask = uint8_t(0xFF >> (8 * em_len - em_bits));
  if (db[0] & ~top_mask) return werr::bad_format;
  if (const uint32_t err = mgf1_xor(ctor, hash, h, db, db_len)) return err;
  db[0] &= top_mask;
  const size_t ps_len = db_len - salt_len - 1;
  for (size_t i = 0; i < ps_len; ++i)
    if (db[i]) return werr::bad_format;
  if (db[ps_len] != 1) return werr::bad_format;
  digest_ref d;
  if (const uint32_t err = ctor(d.put())) return err;
  static const uint8_t kZeros[8] = {};
  uint8_t expected[64];
  d->update(kZeros, 8);
  d->update(digest, h);
  d->update(db + db_len - salt_len, salt_len);
  d->finish(expected, h);
  return std::memcmp(expected, hash, h) == 0 ? werr::ok : werr::access_denied;
}

}  // namespace

uint32_t rsa_encrypt(const rsa_public_key_t& key, const void* msg, size_t msg_len, void* out, size_t cap,
                     size_t* out_len) {
  const size_t k = rsa_modulus_bytes(key.n);
  if (k % 8 || k < msg_len + 11 || cap < k) return werr::insufficient_buffer;
  block_c em(k);
  if (!em.get()) return werr::out_of_memory;
  uint8_t* p = em.get();
  const size_t pad = k - msg_len - 3;
  p[0] = 0, p[1] = 2, p[2 + pad] = 0;
  if (const uint32_t err = nonzero_random(p + 2, pad)) return err;
  std::memcpy(p + 3 + pad, msg, msg_len);
  if (const uint32_t err = rsa_public_op(key, p, static_cast<uint8_t*>(out))) return err;
  *out_len = k;
  return werr::ok;
}

uint32_t rsa_decrypt(const rsa_private_key_t& key, const void* cipher, size_t cipher_len, void* out, size_t cap,
                     size_t* out_len) {
  const size_t k = rsa_modulus_bytes(key.n);
  if (cipher_len != k) return werr::invalid_parameter;
  if (k % 8 || k < 2 * 32 + 1) return werr::insufficient_buffer;
  block_c em(k), work(k);
  if (!em.get() || !work.get()) return werr::out_of_memory;
  if (const uint32_t err = rsa_private_op(key, static_cast<const uint8_t*>(cipher), em.get())) return err;
  // OAEP is tried first: its label hash rules out a chance match, while
  // about one OAEP block in 450 also has the shape of a v1.5 block, which
  // would decrypt to noise. A well-formed block that does not fit the
  // output stays that padding's answer.
  std::memcpy(work.get(), em.get(), k);
  const uint32_t oaep = unpad_oaep(work, out, cap, out_len);
  if (oaep == werr::ok || oaep == werr::insufficient_buffer) return oaep;
  const uint32_t v15 = unpad_v15_type2(em, out, cap, out_len);
  return v15 == werr::ok || v15 == werr::insufficient_buffer ? v15 : oaep;
}

uint32_t rsa_sign(const rsa_private_key_t& key, const char* digest_oid, const void* digest, size_t digest_len,
                  void* sig, size_t cap, size_t* sig_len) {
  const size_t k = rsa_modulus_bytes(key.n);
  if (digest_len > kMaxModulusBytes) return werr::insufficient_buffer;
  uint8_t info[kMaxModulusBytes + 64];
  const size_t t_len = der_encode(der_seq({der_seq({der_oid(digest_oid), der_null()}), der_octets(digest, digest_len)}),
                                  info, sizeof info);
  if (!t_len) return werr::invalid_parameter;
  if (t_len + 11 > k || cap < k) return werr::insufficient_buffer;
  block_c em(k);
  if (!em.get()) return werr::out_of_memory;
  uint8_t* p = em.get();
  const size_t pad = k - t_len - 3;
  p[0] = 0, p[1] = 1;
  std::memset(p + 2, 0xFF, pad);
  p[2 + pad] = 0;
  std::memcpy(p + 3 + pad, info, t_len);
  if (const uint32_t err = rsa_private_op(key, p, static_cast<uint8_t*>(sig))) return err;
  *sig_len = k;
  return werr::ok;
}

uint32_t rsa_verify(const rsa_public_key_t& key, const char* digest_oid, const void* digest, size_t digest_len,
                    const void* sig, size_t sig_len, size_t salt_len) {
  const size_t k = rsa_modulus_bytes(key.n);
  const digest_ctor ctor = digest_ctor_by_oid(digest_oid);
  if (sig_len != k || !ctor) return werr::invalid_parameter;
  block_c em(k);
  if (!em.get()) return werr::out_of_memory;
  if (const uint32_t err = rsa_public_op(key, static_cast<const uint8_t*>(sig), em.get())) return err;
  const uint32_t v15 = check_v15_type1(em, digest, digest_len);
  if (v15 == werr::ok) return v15;
  digest_ref probe;
  if (const uint32_t err = ctor(probe.put())) return err;
  if (probe->digest_size() != digest_len) return v15;  // PSS needs a digest of the named size
  const uint32_t pss = check_pss(em, mp_bits(key.n), ctor, digest, digest_len, salt_len);
  // A block that was clearly v1.5 but over another digest stays a mismatch.
  return pss == werr::bad_format && v15 == werr::access_denied ? v15 : pss;
}
