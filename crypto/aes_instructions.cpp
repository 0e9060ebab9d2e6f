// AES-128 with the processor's AES instructions, eight blocks in flight at a
// time so the instruction latency overlaps.
#include <immintrin.h>

#include "crypto/aes_impl.h"

namespace {

constexpr size_t kLanes = 8;

template <bool Encrypt>
__attribute__((target("aes,ssse3"))) void crypt(const uint8_t (*rkeys)[16], const uint8_t* in, uint8_t* out,
                                                 size_t blocks) {
  __m128i rk[11];
  for (int r = 0; r < 11; ++r) rk[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rkeys[r]));
  while (blocks) {
    const size_t n = blocks < kLanes ? blocks : kLanes;
    __m128i x[kLanes];
    for (size_t i = 0; i < n; ++i)
      x[i] = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in + 16 * i)), rk[0]);
    for (int r = 1; r < 10; ++r)
      for (size_t i = 0; i < n; ++i) x[i] = Encrypt ? _mm_aesenc_si128(x[i], rk[r]) : _mm_aesdec_si128(x[i], rk[r]);
    for (size_t i = 0; i < n; ++i) {
      x[i] = Encrypt ? _mm_aesenclast_si128(x[i], rk[10]) : _mm_aesdeclast_si128(x[i], rk[10]);
      _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 16 * i), x[i]);
    }
    in += 16 * n, out += 16 * n, blocks -= n;
  }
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
