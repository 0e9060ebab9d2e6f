// AES-128 with lookup tables (four 1 KiB tables per direction), computed on
// first use from the field arithmetic rather than spelled out.
#include <cstring>

#include "crypto/aes_impl.h"
#include "crypto/bytes.h"

namespace {

// Multiplication in GF(2^8): for each bit of b, a is added to p when the bit is set, then a is
// doubled modulo the AES polynomial. gmul(0x80, 2) shifts to 0, XORs 0x1B and returns 0x1B.
uint8_t gmul(uint8_t a, uint8_t b) {
  uint8_t p = 0;
  for (; b; b >>= 1) {
    if (b & 1) p ^= a;
    a = uint8_t(a << 1 ^ (a & 0x80 ? 0x1B : 0));
  }
  return p;
}

uint32_t ror8(uint32_t w) { return w >> 8 | w << 24; }

struct tables_t {
  uint8_t sbox[256], inv[256];
  uint32_t te[4][256], td[4][256];
};

tables_t make_tables() {
  tables_t t{};
  for (int x = 0; x < 256; ++x) {
    uint8_t inverse = 0;
    // The inverse is found by searching all 255 candidates. Zero has no inverse and keeps 0, so
    // sbox[0] = 0 ^ 0x63 = 0x63.
    for (int y = 1; y < 256 && x; ++y)
      if (gmul(uint8_t(x), uint8_t(y)) == 1) inverse = uint8_t(y);
    uint8_t s = inverse;
    // The affine step XORs the inverse with its left rotations by 1 to 4 bits.
    for (int k = 1; k <= 4; ++k) s ^= uint8_t(inverse << k | inverse >> (8 - k));
    s ^= 0x63;
    t.sbox[x] = s;
    t.inv[s] = uint8_t(x);
  }
  for (int x = 0; x < 256; ++x) {
    const uint8_t s = t.sbox[x], i = t.inv[x];
    // Bytes are packed big-endian: 2s, s, s, 3s is the mixed column for s in row 0, and te[k]
    // rotates it right by 8k bits for a byte in row k.
    t.te[0][x] = uint32_t(gmul(s, 2)) << 24 | uint32_t(s) << 16 | uint32_t(s) << 8 | gmul(s, 3);
    // The decryption table uses the inverse S-box and the InvMixColumns factors 14, 9, 13 and 11.
    t.td[0][x] = uint32_t(gmul(i, 14)) << 24 | uint32_t(gmul(i, 9)) << 16 | uint32_t(gmul(i, 13)) << 8 | gmul(i, 11);
    for (int k = 1; k < 4; ++k) t.te[k][x] = ror8(t.te[k - 1][x]), t.td[k][x] = ror8(t.td[k - 1][x]);
  }
  return t;
}

const tables_t& tables() {
  // A function-local static, which C++ initializes exactly once, even when first reached from
  // several threads.
  static const tables_t t = make_tables();
  return t;
}

// One block through the table rounds. `shift` picks the column each output
// column takes its second, third and fourth byte from: 1 for encryption
// (ShiftRows), 3 for decryption (InvShiftRows).
void crypt_block(const uint32_t (&tt)[4][256], const uint8_t* last, const uint8_t rk[11][16], int shift,
                 const uint8_t* in, uint8_t* out) {
  uint32_t s[4], t[4];
  for (int c = 0; c < 4; ++c) s[c] = crypto_bytes::load_be32(in + 4 * c) ^ crypto_bytes::load_be32(rk[0] + 4 * c);
  // In rounds 1 to 9, each lookup does SubBytes and column mixing for one byte, the index
  // arithmetic does the row shift, and the round key is XORed in.
  for (int r = 1; r < 10; ++r) {
    for (int c = 0; c < 4; ++c)
      t[c] = tt[0][s[c] >> 24] ^ tt[1][(s[(c + shift) & 3] >> 16) & 255] ^
             tt[2][(s[(c + 2 * shift) & 3] >> 8) & 255] ^ tt[3][s[(c + 3 * shift) & 3] & 255] ^
             crypto_bytes::load_be32(rk[r] + 4 * c);
    std::memcpy(s, t, sizeof s);
  }
  // The last round uses plain S-box bytes with no column mixing. For decryption (shift 3), output
  // column 0 takes its rows from columns 0, 3, 2 and 1.
  for (int c = 0; c < 4; ++c) {
    const uint32_t w = uint32_t(last[s[c] >> 24]) << 24 | uint32_t(last[(s[(c + shift) & 3] >> 16) & 255]) << 16 |
                       uint32_t(last[(s[(c + 2 * shift) & 3] >> 8) & 255]) << 8 | last[s[(c + 3 * shift) & 3] & 255];
    crypto_bytes::store_be32(out + 4 * c, w ^ crypto_bytes::load_be32(rk[10] + 4 * c));
  }
}

void encrypt(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks) {
  const tables_t& t = tables();
  for (; blocks--; in += 16, out += 16) crypt_block(t.te, t.sbox, ks->enc, 1, in, out);
}

void decrypt(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks) {
  const tables_t& t = tables();
  for (; blocks--; in += 16, out += 16) crypt_block(t.td, t.inv, ks->dec, 3, in, out);
}

constexpr aes_impl_t kTables = {"tables", encrypt, decrypt};

}  // namespace

const aes_impl_t* aes_impl_tables() { return &kTables; }

uint8_t aes_sbox(uint8_t x) { return tables().sbox[x]; }

void aes_inv_mix_column(uint8_t col[4]) {
  // td[k] applies the inverse S-box first; feeding it S-box outputs leaves
  // InvMixColumns alone.
  const tables_t& t = tables();
  const uint32_t w = t.td[0][t.sbox[col[0]]] ^ t.td[1][t.sbox[col[1]]] ^ t.td[2][t.sbox[col[2]]] ^ t.td[3][t.sbox[col[3]]];
  crypto_bytes::store_be32(col, w);
}
