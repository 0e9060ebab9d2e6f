// RSA keys to and from DER.
#include "base/errors.h"
#include "crypto/der.h"
#include "crypto/rsa_keys.h"

namespace {

// RSAPublicKey: SEQUENCE { INTEGER modulus, INTEGER exponent } and nothing after.
bool read_rsa_public(der_cursor top, rsa_public_key_t* key) {
  // top arrives by value, so when this form fails the caller's cursor is untouched and the other
  // form reads from the start; bytes after the sequence, or a third integer, reject it.
  der_cursor seq;
  return top.read(der_tag::sequence, &seq) && top.empty() && seq.read_integer(&key->n) &&
         seq.read_integer(&key->e) && seq.empty();
}

// SubjectPublicKeyInfo: SEQUENCE { AlgorithmIdentifier, BIT STRING { RSAPublicKey } }.
bool read_spki(der_cursor top, rsa_public_key_t* key) {
  // The AlgorithmIdentifier is read as a whole but its contents are not examined; the BIT STRING's
  // contents are then read as an RSAPublicKey.
  der_cursor seq, algorithm, bits;
  return top.read(der_tag::sequence, &seq) && top.empty() && seq.read(der_tag::sequence, &algorithm) &&
         seq.read_bit_string(&bits) && seq.empty() && read_rsa_public(bits, key);
}

bool read_rsa_private(der_cursor top, rsa_private_key_t* key) {
  der_cursor seq;
  mp_int version;
  // version must have no limbs, and the eight INTEGERs come in the order n, e, d, p, q, dp, dq,
  // qinv with nothing after them.
  if (!top.read(der_tag::sequence, &seq) || !top.empty() || !seq.read_integer(&version) || version.count) return false;
  for (mp_int* v : {&key->n, &key->e, &key->d, &key->p, &key->q, &key->dp, &key->dq, &key->qinv})
    if (!seq.read_integer(v)) return false;
  return seq.empty();
}

// PrivateKeyInfo: SEQUENCE { INTEGER 0, AlgorithmIdentifier, OCTET STRING
// { RSAPrivateKey }, optional attributes }.
bool read_pkcs8(der_cursor top, rsa_private_key_t* key) {
  der_cursor seq, algorithm, octets;
  mp_int version;
  // The outer version must have no limbs; anything after the OCTET STRING, such as attributes, is
  // left unread, but nothing may follow the outer sequence.
  return top.read(der_tag::sequence, &seq) && top.empty() && seq.read_integer(&version) && !version.count &&
         seq.read(der_tag::sequence, &algorithm) && seq.read(der_tag::octet_string, &octets) &&
         read_rsa_private(octets, key);
}

template <class Key, class Read, class Complete, class Release>
uint32_t import(const void* der, size_t len, Key** out, uint32_t (*alloc)(Key**), Read read, Complete complete,
                Release release) {
  *out = nullptr;
  Key* key;
  if (const uint32_t err = alloc(&key)) return err;
  const der_cursor top(der, len);
  // A parse failure becomes 11, while complete's own errors pass through. On any error the partly
  // filled key is released, so *out stays null.
  uint32_t err = read(top, key) ? complete(key) : werr::bad_format;
  if (err) {
    release(key);
    return err;
  }
  *out = key;
  return werr::ok;
}

uint32_t finish_export(size_t need, size_t cap, size_t* len) {
  *len = need;
  // *len is set even on failure, so a cap that is too small still reports the needed length; a
  // zero length from der_encode counts as failure.
  return need && need <= cap ? werr::ok : werr::insufficient_buffer;
}

}  // namespace

uint32_t rsa_public_from_der(const void* der, size_t len, rsa_public_key_t** out) {
  return import(
      der, len, out, rsa_public_alloc,
      [](const der_cursor& top, rsa_public_key_t* key) { return read_rsa_public(top, key) || read_spki(top, key); },
      rsa_public_complete, rsa_public_release);
}

uint32_t rsa_private_from_der(const void* der, size_t len, rsa_private_key_t** out) {
  return import(
      der, len, out, rsa_private_alloc,
      [](const der_cursor& top, rsa_private_key_t* key) { return read_rsa_private(top, key) || read_pkcs8(top, key); },
      rsa_private_complete, rsa_private_release);
}

uint32_t rsa_public_to_der(const rsa_public_key_t& key, uint8_t* out, size_t cap, size_t* len) {
  return finish_export(der_encode(der_seq({der_int(key.n), der_int(key.e)}), out, cap), cap, len);
}

uint32_t rsa_private_to_der(const rsa_private_key_t& key, uint8_t* out, size_t cap, size_t* len) {
  // The leading zero is version 0 of RSAPrivateKey, the only version read_rsa_private accepts.
  const size_t need = der_encode(der_seq({der_int(uint64_t(0)), der_int(key.n), der_int(key.e), der_int(key.d),
                                          der_int(key.p), der_int(key.q), der_int(key.dp), der_int(key.dq),
                                          der_int(key.qinv)}),
                                 out, cap);
  return finish_export(need, cap, len);
}
