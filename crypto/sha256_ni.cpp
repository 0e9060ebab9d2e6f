// SHA-256 compression with the SHA extensions. The state lives in two
// registers in the order the round instruction wants (ABEF and CDGH); each
// round instruction does two rounds, and the message schedule advances four
// words at a time with the two schedule instructions.
#include <immintrin.h>

#include "crypto/sha256_compress.h"

__attribute__((target("sha,sse4.1,ssse3"))) void sha256_compress_ni(uint32_t state[8], const uint8_t* p,
                                                                      size_t count) {
  const __m128i kByteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bLL, 0x0405060700010203LL);
  __m128i tmp = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state)), 0xB1);
  __m128i s1 = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(state + 4)), 0x1B);
  __m128i s0 = _mm_alignr_epi8(tmp, s1, 8);  // ABEF
  s1 = _mm_blend_epi16(s1, tmp, 0xF0);       // CDGH

  for (; count--; p += 64) {
    const __m128i abef = s0, cdgh = s1;
    __m128i w[4];
#pragma GCC unroll 16
    for (int k = 0; k < 16; ++k) {
      __m128i& x = w[k & 3];
      if (k < 4) {
        x = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * k)), kByteSwap);
      } else {
        // w[(k+1)&3] .. w[(k+3)&3] hold the three newer groups of four words.
        const __m128i older = _mm_sha256msg1_epu32(x, w[(k + 1) & 3]);
        const __m128i mid = _mm_alignr_epi8(w[(k + 3) & 3], w[(k + 2) & 3], 4);
        x = _mm_sha256msg2_epu32(_mm_add_epi32(older, mid), w[(k + 3) & 3]);
      }
      const __m128i wk =
          _mm_add_epi32(x, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kSha256Rounds + 4 * k)));
      s1 = _mm_sha256rnds2_epu32(s1, s0, wk);
      s0 = _mm_sha256rnds2_epu32(s0, s1, _mm_shuffle_epi32(wk, 0x0E));
    }
    s0 = _mm_add_epi32(s0, abef);
    s1 = _mm_add_epi32(s1, cdgh);
  }

  tmp = _mm_shuffle_epi32(s0, 0x1B);              // FEBA
  s1 = _mm_shuffle_epi32(s1, 0xB1);               // DCHG
  s0 = _mm_blend_epi16(tmp, s1, 0xF0);            // DCBA
  s1 = _mm_alignr_epi8(s1, tmp, 8);               // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state), s0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(state + 4), s1);
}
