// SHA-224 and SHA-256 (FIPS 180-4). The compression function is chosen once:
// the SHA extensions when the processor has them, the portable rounds
// otherwise.
#include "crypto/block_digest.h"
#include "crypto/cpu.h"
#include "crypto/sha256_compress.h"

// Outside the anonymous namespace because sha256_compress_ni reads it too through the extern
// declaration; both forms add entry i to schedule word i.
const uint32_t kSha256Rounds[64] = {
    0x428a2f98, 0x71374491, 0xb5c0fbcf, 0xe9b5dba5, 0x3956c25b, 0x59f111f1, 0x923f82a4, 0xab1c5ed5,
    0xd807aa98, 0x12835b01, 0x243185be, 0x550c7dc3, 0x72be5d74, 0x80deb1fe, 0x9bdc06a7, 0xc19bf174,
    0xe49b69c1, 0xefbe4786, 0x0fc19dc6, 0x240ca1cc, 0x2de92c6f, 0x4a7484aa, 0x5cb0a9dc, 0x76f988da,
    0x983e5152, 0xa831c66d, 0xb00327c8, 0xbf597fc7, 0xc6e00bf3, 0xd5a79147, 0x06ca6351, 0x14292967,
    0x27b70a85, 0x2e1b2138, 0x4d2c6dfc, 0x53380d13, 0x650a7354, 0x766a0abb, 0x81c2c92e, 0x92722c85,
    0xa2bfe8a1, 0xa81a664b, 0xc24b8b70, 0xc76c51a3, 0xd192e819, 0xd6990624, 0xf40e3585, 0x106aa070,
    0x19a4c116, 0x1e376c08, 0x2748774c, 0x34b0bcb5, 0x391c0cb3, 0x4ed8aa4a, 0x5b9cca4f, 0x682e6ff3,
    0x748f82ee, 0x78a5636f, 0x84c87814, 0x8cc70208, 0x90befffa, 0xa4506ceb, 0xbef9a3f7, 0xc67178f2};

namespace {

inline uint32_t ror(uint32_t x, int n) { return x >> n | x << (32 - n); }

using compress_fn = void (*)(uint32_t*, const uint8_t*, size_t);

compress_fn chosen_compress() {
  // A function-local static: the processor check runs once, on the first call, and every later
  // hash reuses the chosen function.
  static const compress_fn fn = sha256_ni_usable() ? sha256_compress_ni : sha256_compress_portable;
  return fn;
}

template <size_t Digest>
struct sha256_traits {
  using state_t = uint32_t[8];
  static constexpr size_t kBlock = 64, kDigest = Digest;
  // Digest 32 gives SHA-256 and its OID, any other value the SHA-224 ones; only 28 and 32 are
  // instantiated.
  static constexpr const char* kOid = Digest == 32 ? "2.16.840.1.101.3.4.2.1" : "2.16.840.1.101.3.4.2.4";

  static void init(state_t& s) {
    static constexpr uint32_t k256[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                         0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
    static constexpr uint32_t k224[8] = {0xc1059ed8, 0x367cd507, 0x3070dd17, 0xf70e5939,
                                         0xffc00b31, 0x68581511, 0x64f98fa7, 0xbefa4fa4};
    std::memcpy(s, Digest == 32 ? k256 : k224, sizeof(state_t));
  }
  static void compress(state_t& s, const uint8_t* p, size_t count) { chosen_compress()(s, p, count); }
  static void output(const state_t& s, uint8_t* out) {
    // Digest / 4 words: all eight for SHA-256, the first seven for SHA-224.
    for (size_t i = 0; i < Digest / 4; ++i) crypto_bytes::store_be32(out + 4 * i, s[i]);
  }
};

}  // namespace

void sha256_compress_portable(uint32_t s[8], const uint8_t* p, size_t count) {
  for (; count--; p += 64) {
    uint32_t w[64];
    for (int i = 0; i < 16; ++i) w[i] = crypto_bytes::load_be32(p + 4 * i);
    for (int i = 16; i < 64; ++i) {
      const uint32_t s0 = ror(w[i - 15], 7) ^ ror(w[i - 15], 18) ^ (w[i - 15] >> 3);
      const uint32_t s1 = ror(w[i - 2], 17) ^ ror(w[i - 2], 19) ^ (w[i - 2] >> 10);
      w[i] = w[i - 16] + s0 + w[i - 7] + s1;
    }
    uint32_t a = s[0], b = s[1], c = s[2], d = s[3], e = s[4], f = s[5], g = s[6], h = s[7];
    for (int i = 0; i < 64; ++i) {
      const uint32_t t1 = h + (ror(e, 6) ^ ror(e, 11) ^ ror(e, 25)) + ((e & f) ^ (~e & g)) + kSha256Rounds[i] + w[i];
      const uint32_t t2 = (ror(a, 2) ^ ror(a, 13) ^ ror(a, 22)) + ((a & b) ^ (a & c) ^ (b & c));
      h = g, g = f, f = e, e = d + t1, d = c, c = b, b = a, a = t1 + t2;
    }
    s[0] += a, s[1] += b, s[2] += c, s[3] += d, s[4] += e, s[5] += f, s[6] += g, s[7] += h;
    // Every schedule word of the block is wiped before the next block.
    crypto_bytes::wipe(w, sizeof w);
  }
}

bool sha256_ni_usable() {
  const cpu_features_t& f = cpu_features();
  // The same three features the sha256_compress_ni target attribute names; without all of them the
  // portable form is used.
  return f.sha && f.ssse3 && f.sse41;
}

uint32_t sha224_create(digest_i** out) { return block_digest_c<sha256_traits<28>>::create(out); }
uint32_t sha256_create(digest_i** out) { return block_digest_c<sha256_traits<32>>::create(out); }

void sha256(uint8_t out[32], const void* data, size_t len) {
  // One stack object: no allocation, so the one-shot form cannot fail.
  uint32_t state[8];
  sha256_traits<32>::init(state);
  auto p = static_cast<const uint8_t*>(data);
  const size_t whole = len / 64;
  chosen_compress()(state, p, whole);
  // The tail holds the last partial block, the 0x80 marker and the 64-bit bit count, in one block
  // or two. For len = 100: one whole block, rest = 36, 0x80 at byte 36, one tail block with 800 at
  // bytes 56-63. For len = 60: rest is at least 56, so the count goes at bytes 120-127 and two
  // tail blocks follow.
  uint8_t tail[128] = {};
  const size_t rest = len % 64;
  if (rest) std::memcpy(tail, p + whole * 64, rest);
  tail[rest] = 0x80;
  const size_t tail_len = rest < 56 ? 64 : 128;
  // The length is stored in bits, big-endian, in the tail's last eight bytes.
  crypto_bytes::store_be64(tail + tail_len - 8, uint64_t(len) * 8);
  chosen_compress()(state, tail, tail_len / 64);
  sha256_traits<32>::output(state, out);
  // Tail and state both derive from the message and are wiped before returning.
  crypto_bytes::wipe(tail, sizeof tail);
  crypto_bytes::wipe(state, sizeof state);
}
