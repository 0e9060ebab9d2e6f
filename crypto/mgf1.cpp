/*
 * XORs an MGF1 mask into target in place, one digest output per counter value; finish restarts the
 * digest for the next counter. mask holds up to 64 bytes, one digest output. With a target_len of
 * 0 the digest is still created.
 */
#include "crypto/mgf1.h"

#include "base/errors.h"
#include "crypto/bytes.h"

uint32_t mgf1_xor(digest_ctor ctor, const void* seed, size_t seed_len, void* target, size_t target_len) {
  digest_ref digest;
  if (const uint32_t err = ctor(digest.put())) return err;
  const size_t hlen = digest->digest_size();
  uint8_t mask[64], counter[4];
  auto* dst = static_cast<uint8_t*>(target);
  for (uint32_t i = 0; target_len; ++i) {
    crypto_bytes::store_be32(counter, i);
    digest->update(seed, seed_len);
    digest->update(counter, 4);
    digest->finish(mask, hlen);
    const size_t n = target_len < hlen ? target_len : hlen;
    for (size_t j = 0; j < n; ++j) dst[j] ^= mask[j];
    dst += n, target_len -= n;
  }
  crypto_bytes::wipe(mask, sizeof mask);
  return werr::ok;
}
