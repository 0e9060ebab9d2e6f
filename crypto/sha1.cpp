// SHA-1 (FIPS 180-4): 80 rounds over a 16-word schedule kept as a ring.
#include "crypto/block_digest.h"

namespace {

// Used only with counts 1, 5 and 30, so neither shift reaches 32.
inline uint32_t rol(uint32_t x, int n) { return x << n | x >> (32 - n); }

struct sha1_traits {
  using state_t = uint32_t[5];
  static constexpr size_t kBlock = 64, kDigest = 20;
  static constexpr const char* kOid = "1.3.14.3.2.26";

  static void init(state_t& s) {
    static constexpr uint32_t kInit[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::memcpy(s, kInit, sizeof kInit);
  }
  static void compress(state_t& s, const uint8_t* p, size_t count) {
    for (; count--; p += kBlock) {
      uint32_t w[16];
      for (int i = 0; i < 16; ++i) w[i] = crypto_bytes::load_be32(p + 4 * i);
      uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4];
      for (int t = 0; t < 80; ++t) {
        // From round 16 the slot of w[t-16] is overwritten in place: (t+13), (t+8) and (t+2) mod
        // 16 address w[t-3], w[t-8] and w[t-14], so 16 words hold the whole 80-word schedule.
        if (t >= 16)
          w[t & 15] = rol(w[(t + 13) & 15] ^ w[(t + 8) & 15] ^ w[(t + 2) & 15] ^ w[t & 15], 1);
        uint32_t f, k;
        // The round function and constant change every 20 rounds.
        if (t < 20)
          f = (b & c) | (~b & d), k = 0x5A827999;
        else if (t < 40)
          f = b ^ c ^ d, k = 0x6ED9EBA1;
        else if (t < 60)
          f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
        else
          f = b ^ c ^ d, k = 0xCA62C1D6;
        const uint32_t tmp = rol(a, 5) + f + e + k + w[t & 15];
        e = d, d = c, c = rol(b, 30), b = a, a = tmp;
      }
      s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e;
      // The schedule holds message words, so it is wiped after each block.
      crypto_bytes::wipe(w, sizeof w);
    }
  }
  static void output(const state_t& s, uint8_t* out) {
    // The digest is the five state words big-endian, 20 bytes.
    for (int i = 0; i < 5; ++i) crypto_bytes::store_be32(out + 4 * i, s[i]);
  }
};

}  // namespace

uint32_t sha1_create(digest_i** out) { return block_digest_c<sha1_traits>::create(out); }
