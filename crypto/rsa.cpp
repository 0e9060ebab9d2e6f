// RSA keys and the raw operations. The private operation follows the
// Chinese remainder theorem: m1 = c^dP mod p, m2 = c^dQ mod q,
// h = qInv (m1 - m2) mod p, m = m2 + h q.
#include "crypto/rsa.h"

#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/pool.h"
#include "base/str.h"
#include "crypto/bytes.h"
#include "crypto/der.h"
#include "crypto/digest.h"

namespace {

// nothrow new with value-initialization: a failed allocation gives 14 and a null *out, never an
// exception.
template <class T>
uint32_t alloc_key(T** out) {
  *out = new (std::nothrow) T();
  return *out ? werr::ok : werr::out_of_memory;
}

template <class T>
void release_key(T* key) {
  // Null is ignored; otherwise the whole object, numbers and id alike, is wiped before delete.
  if (!key) return;
  crypto_bytes::wipe(key, sizeof *key);
  delete key;
}

uint32_t check_public(const mp_int& n, const mp_int& e) {
  // The limb limit is tested first and answers 87; every other failure answers 11. mp_bits below 2
  // rejects moduli 0 and 1, and e may have no more limbs than n.
  if (n.count > kMpMaxModulusLimbs) return werr::invalid_parameter;
  if (!mp_is_odd(n) || mp_bits(n) < 2 || !e.count || e.count > n.count) return werr::bad_format;
  return werr::ok;
}

uint32_t set_id(rsa_key_id_t* id, const mp_int& n, const mp_int& e) {
  // Room for two integers of the largest modulus size plus their headers; both callers run
  // check_public first, so n and e fit.
  uint8_t der[2 * kMpMaxModulusLimbs * 8 + 32];
  const size_t len = der_encode(der_seq({der_int(n), der_int(e)}), der, sizeof der);
  digest_ref sha1;
  if (const uint32_t err = sha1_create(sha1.put())) return err;
  sha1->update(der, len);
  sha1->finish(id->bytes, sizeof id->bytes);
  char room[64];
  kv_mp_buf_c pool(room, sizeof room);
  const char* text = mp_hex_encode(&pool, id->bytes, sizeof id->bytes);
  if (!text) return werr::out_of_memory;
  std::memcpy(id->hex, text, sizeof id->hex);
  return werr::ok;
}

}  // namespace

uint32_t rsa_public_alloc(rsa_public_key_t** out) { return alloc_key(out); }
uint32_t rsa_private_alloc(rsa_private_key_t** out) { return alloc_key(out); }
void rsa_public_release(rsa_public_key_t* key) { release_key(key); }
void rsa_private_release(rsa_private_key_t* key) { release_key(key); }

size_t rsa_modulus_bytes(const mp_int& n) { return mp_bytes(n); }

uint32_t rsa_public_complete(rsa_public_key_t* key) {
  if (const uint32_t err = check_public(key->n, key->e)) return err;
  return set_id(&key->id, key->n, key->e);
}

uint32_t rsa_private_complete(rsa_private_key_t* key) {
  if (const uint32_t err = check_public(key->n, key->e)) return err;
  mp_int product;
  auto fits = [&](const mp_int& v) { return v.count && v.count <= key->n.count; };
  const bool ok = mp_is_odd(key->p) && mp_is_odd(key->q) && fits(key->d) && fits(key->dp) && fits(key->dq) &&
                  fits(key->qinv) && mp_mul(&product, key->p, key->q) && mp_cmp(product, key->n) == 0;
  mp_wipe(&product);
  if (!ok) return werr::bad_format;
  return set_id(&key->id, key->n, key->e);
}

uint32_t rsa_public_of(const rsa_private_key_t& key, rsa_public_key_t** out) {
  // The id is copied, not recomputed, so it is only as filled as the private key's own id.
  if (const uint32_t err = rsa_public_alloc(out)) return err;
  (*out)->n = key.n;
  (*out)->e = key.e;
  (*out)->id = key.id;
  return werr::ok;
}

uint32_t rsa_public_op(const rsa_public_key_t& key, const uint8_t* in, uint8_t* out) {
  const size_t k = rsa_modulus_bytes(key.n);
  mp_int x;
  mp_from_be(&x, in, k);
  // Input at or above the modulus is refused with 11, so the result always fits in k bytes.
  uint32_t err = mp_cmp(x, key.n) < 0 ? mp_exp_mod(&x, x, key.e, key.n) : werr::bad_format;
  if (!err) mp_to_be(x, out, k);
  mp_wipe(&x);
  return err;
}

uint32_t rsa_private_op(const rsa_private_key_t& key, const uint8_t* in, uint8_t* out) {
  const size_t k = rsa_modulus_bytes(key.n);
  // Heap scratch: six numbers of 2 KiB do not belong on a worker's stack.
  struct scratch_t {
    mp_int c, m1, m2, h;
  };
  auto* s = new (std::nothrow) scratch_t();
  if (!s) return werr::out_of_memory;
  mp_from_be(&s->c, in, k);
  uint32_t err = mp_cmp(s->c, key.n) < 0 ? werr::ok : werr::bad_format;
  if (!err) err = mp_exp_mod(&s->m1, s->c, key.dp, key.p);
  if (!err) err = mp_exp_mod(&s->m2, s->c, key.dq, key.q);
  if (!err) {
    // h = qInv (m1 - m2) mod p, kept non-negative by adding p.
    mp_mod(&s->h, s->m2, key.p);
    if (mp_cmp(s->m1, s->h) < 0) mp_add(&s->m1, s->m1, key.p);
    mp_sub(&s->h, s->m1, s->h);
    mp_mul(&s->h, s->h, key.qinv);
    mp_mod(&s->h, s->h, key.p);
    mp_mul(&s->h, s->h, key.q);
    mp_add(&s->h, s->h, s->m2);
    if (!mp_to_be(s->h, out, k)) err = werr::bad_format;
  }
  // The scratch numbers are wiped on success and failure alike before delete.
  crypto_bytes::wipe(s, sizeof *s);
  delete s;
  return err;
}
