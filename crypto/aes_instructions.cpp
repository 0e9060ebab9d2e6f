// AES-128 with the processor's AES instructions, eight blocks in flight at a
// time so the instruction latency overlaps.
#include <immintrin.h>

#include "crypto/aes_impl.h"

namespace {

constexpr size_t kLanes = 8;

// N blocks through all rounds; N is a constant so the lanes stay in registers.
template <bool Encrypt, size_t N>
__attribute__((target("aes,ssse3"), always_inline)) inline void crypt_lanes(const __m128i (&rk)[11],
                                                                              const uint8_t* in, uint8_t* out) {
  __m128i x[N];
  for (size_t i = 0; i < N; ++i)
    x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), rk[0]);
  // Rounds run in round-major order: every lane takes round r before any lane takes r + 1, so the
  // lanes stay independent. AESDEC expects round keys already passed through InvMixColumns, which
  // is why decrypt reads ks->dec.
  for (int r = 1; r < 10; ++r)
    for (size_t i = 0; i < N; ++i) x[i] = Encrypt ? _mm_aesenc_si128(x[i], rk[r]) : _mm_aesdec_si128(x[i], rk[r]);
  for (size_t i = 0; i < N; ++i) {
    x[i] = Encrypt ? _mm_aesenclast_si128(x[i], rk[10]) : _mm_aesdeclast_si128(x[i], rk[10]);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), x[i]);
  }
}

template <bool Encrypt>
__attribute__((target("aes,ssse3"))) void crypt(const uint8_t (*rkeys)[16], const uint8_t* in, uint8_t* out,
                                                 size_t blocks) {
  __m128i rk[11];
  // The round keys are loaded once per call with unaligned loads and reused for every block.
  for (int r = 0; r < 11; ++r) rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rkeys[r]));
  // For example, 19 blocks run as two groups of eight and then three single blocks.
  for (; blocks >= kLanes; blocks -= kLanes, in += 16 * kLanes, out += 16 * kLanes)
    crypt_lanes<Encrypt, kLanes>(rk, in, out);
  for (; blocks; --blocks, in += 16, out += 16) crypt_lanes<Encrypt, 1>(rk, in, out);
}

void encrypt(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks) {
  crypt<true>(ks->enc, in, out, blocks);
}
void decrypt(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks) {
  crypt<false>(ks->dec, in, out, blocks);
}

constexpr aes_impl_t kInstructions = {"instructions", encrypt, decrypt};

}  // namespace

const aes_impl_t* aes_impl_instructions() { return &kInstructions; }
