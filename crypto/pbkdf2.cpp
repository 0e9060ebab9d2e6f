/*
 * Derives key material with a single HMAC object keyed by the password; it is reused for every
 * block and iteration because finish restarts it under the same key.
 */
#include "crypto/pbkdf2.h"

#include <cstring>

#include "base/errors.h"
#include "crypto/bytes.h"
#include "crypto/hmac.h"

uint32_t pbkdf2(void* out, size_t out_len, digest_ctor ctor, const void* password, size_t password_len,
                const void* salt, size_t salt_len, uint32_t iterations) {
  hmac_c* mac;
  if (const uint32_t err = hmac_c::create(ctor, password, password_len, &mac)) return err;
  const size_t hlen = mac->digest_size();
  // u and block hold up to 64 bytes, the most hmac_c::create allows as the digest size.
  uint8_t u[64], block[64], counter[4];
  auto* dst = static_cast<uint8_t*>(out);
  // Blocks count from 1 and the last one is truncated; e.g. 40 bytes from a 32-byte digest take
  // all of block 1 and the first 8 bytes of block 2.
  for (uint32_t index = 1; out_len; ++index) {
    crypto_bytes::store_be32(counter, index);
    mac->update(salt, salt_len);
    mac->update(counter, 4);
    mac->finish(u, hlen);
    std::memcpy(block, u, hlen);
    for (uint32_t i = 1; i < iterations; ++i) {
      mac->update(u, hlen);
      mac->finish(u, hlen);
      for (size_t j = 0; j < hlen; ++j) block[j] ^= u[j];
    }
    const size_t n = out_len < hlen ? out_len : hlen;
    std::memcpy(dst, block, n);
    dst += n, out_len -= n;
  }
  crypto_bytes::wipe(u, sizeof u);
  crypto_bytes::wipe(block, sizeof block);
  mac->release();
  return werr::ok;
}
