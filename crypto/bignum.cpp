// Multi-precision arithmetic: schoolbook add, subtract and multiply, a
// shift-and-subtract remainder (used only for set-up values, never inside
// the exponentiation loop), and Montgomery exponentiation.
#include "crypto/bignum.h"

#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "crypto/bytes.h"

using u128 = unsigned __int128;

namespace {

void trim(mp_int* r) {
  while (r->count && !r->limb[r->count - 1]) --r->count;
}

bool bit(const mp_int& a, size_t i) { return i / 64 < a.count && (a.limb[i / 64] >> (i % 64) & 1); }

}  // namespace

bool mp_from_be(mp_int* r, const void* bytes, size_t len) {
  auto* p = static_cast<const uint8_t*>(bytes);
  while (len && !*p) ++p, --len;
  if (len > kMpCapacity * 8) return false;
  r->count = uint32_t((len + 7) / 8);
  std::memset(r->limb, 0, r->count * 8);
  for (size_t i = 0; i < len; ++i) r->limb[i / 8] |= uint64_t(p[len - 1 - i]) << (8 * (i % 8));
  return true;
}

bool mp_to_be(const mp_int& a, void* out, size_t len) {
  if (mp_bytes(a) > len) return false;
  auto* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < len; ++i) p[len - 1 - i] = i / 8 < a.count ? uint8_t(a.limb[i / 8] >> (8 * (i % 8))) : 0;
  return true;
}

void mp_set_u64(mp_int* r, uint64_t v) {
  r->limb[0] = v;
  r->count = v ? 1 : 0;
}

size_t mp_bits(const mp_int& a) {
  if (!a.count) return 0;
  return 64 * (a.count - 1) + 64 - size_t(__builtin_clzll(a.limb[a.count - 1]));
}

int mp_cmp(const mp_int& a, const mp_int& b) {
  if (a.count != b.count) return a.count < b.count ? -1 : 1;
  for (size_t i = a.count; i--;)
    if (a.limb[i] != b.limb[i]) return a.limb[i] < b.limb[i] ? -1 : 1;
  return 0;
}

bool mp_add(mp_int* r, const mp_int& a, const mp_int& b) {
  const size_t n = a.count > b.count ? a.count : b.count;
  uint64_t carry = 0;
  for (size_t i = 0; i < n; ++i) {
    const u128 s = u128(i < a.count ? a.limb[i] : 0) + (i < b.count ? b.limb[i] : 0) + carry;
    r->limb[i] = uint64_t(s);
    carry = uint64_t(s >> 64);
  }
  r->count = uint32_t(n);
  if (carry) {
    if (n == kMpCapacity) return false;
    r->limb[r->count++] = carry;
  }
  return true;
}

void mp_sub(mp_int* r, const mp_int& a, const mp_int& b) {
  uint64_t borrow = 0;
  for (size_t i = 0; i < a.count; ++i) {
    const uint64_t bi = i < b.count ? b.limb[i] : 0;
    const uint64_t d = a.limb[i] - bi - borrow;
    borrow = (a.limb[i] < bi) || (a.limb[i] - bi < borrow);
    r->limb[i] = d;
  }
  r->count = a.count;
  trim(r);
}

bool mp_mul(mp_int* r, const mp_int& a, const mp_int& b) {
  if (!a.count || !b.count) {
    r->count = 0;
    return true;
  }
  const size_t n = a.count + b.count;
  if (n > kMpCapacity) return false;
  uint64_t t[kMpCapacity] = {};
  for (size_t i = 0; i < a.count; ++i) {
    uint64_t carry = 0;
    for (size_t j = 0; j < b.count; ++j) {
      const u128 s = u128(a.limb[i]) * b.limb[j] + t[i + j] + carry;
      t[i + j] = uint64_t(s);
      carry = uint64_t(s >> 64);
    }
    t[i + b.count] = carry;
  }
  std::memcpy(r->limb, t, n * 8);
  r->count = uint32_t(n);
  trim(r);
  crypto_bytes::wipe(t, n * 8);
  return true;
}

void mp_mod(mp_int* r, const mp_int& a, const mp_int& m) {
  if (!m.count) {  // no remainder modulo zero; callers never ask
    r->count = 0;
    return;
  }
  // Bit by bit from the top: rem = 2 * rem + bit, minus m when it reaches m.
  mp_int rem;
  rem.count = 0;
  for (size_t i = mp_bits(a); i--;) {
    uint64_t carry = bit(a, i);
    for (size_t j = 0; j < rem.count; ++j) {
      const uint64_t next = rem.limb[j] >> 63;
      rem.limb[j] = rem.limb[j] << 1 | carry;
      carry = next;
    }
    if (carry) rem.limb[rem.count++] = carry;
    if (mp_cmp(rem, m) >= 0) mp_sub(&rem, rem, m);
  }
  *r = rem;
  mp_wipe(&rem);
}

unsigned mp_window_width(size_t exp_bits) {
  if (exp_bits <= 21) return 1;
  if (exp_bits <= 36) return 3;
  if (exp_bits <= 140) return 4;
  if (exp_bits <= 450) return 5;
  return 6;
}

void mp_wipe(mp_int* a) {
  crypto_bytes::wipe(a->limb, sizeof a->limb);
  a->count = 0;
}

namespace {

// Montgomery arithmetic modulo an odd n of k limbs with R = 2^(64k). Values
// in Montgomery form are arrays of exactly k limbs.
class montgomery_c {
 public:
  explicit montgomery_c(const mp_int& n) : n_(n.limb), k_(n.count) {
    // Newton's iteration doubles the correct low bits each step: an odd x
    // is its own inverse modulo 8, so five steps reach 96 > 64 bits.
    uint64_t x = n_[0];
    for (int i = 0; i < 5; ++i) x *= 2 - n_[0] * x;
    n0_ = ~x + 1;  // -n^-1 mod 2^64
  }
  size_t k() const { return k_; }

  // r = a * b * R^-1 mod n (CIOS); r may alias a or b.
  void mul(uint64_t* r, const uint64_t* a, const uint64_t* b) const {
    uint64_t t[kMpMaxModulusLimbs + 2] = {};
    for (size_t i = 0; i < k_; ++i) {
      uint64_t carry = 0;
      for (size_t j = 0; j < k_; ++j) {
        const u128 s = u128(a[j]) * b[i] + t[j] + carry;
        t[j] = uint64_t(s);
        carry = uint64_t(s >> 64);
      }
      u128 s = u128(t[k_]) + carry;
      t[k_] = uint64_t(s);
      t[k_ + 1] = uint64_t(s >> 64);
      const uint64_t m = t[0] * n0_;
      s = u128(m) * n_[0] + t[0];
      carry = uint64_t(s >> 64);
      for (size_t j = 1; j < k_; ++j) {
        s = u128(m) * n_[j] + t[j] + carry;
        t[j - 1] = uint64_t(s);
        carry = uint64_t(s >> 64);
      }
      s = u128(t[k_]) + carry;
      t[k_ - 1] = uint64_t(s);
      t[k_] = t[k_ + 1] + uint64_t(s >> 64);
    }
    // t < 2n: subtract n once when t >= n.
    bool ge = t[k_] != 0;
    if (!ge) {
      ge = true;
      for (size_t i = k_; i--;)
        if (t[i] != n_[i]) {
          ge = t[i] > n_[i];
          break;
        }
    }
    if (ge) {
      uint64_t borrow = 0;
      for (size_t i = 0; i < k_; ++i) {
        const uint64_t d = t[i] - n_[i] - borrow;
        borrow = (t[i] < n_[i]) || (t[i] - n_[i] < borrow);
        t[i] = d;
      }
    }
    std::memcpy(r, t, k_ * 8);
    crypto_bytes::wipe(t, sizeof t);
  }

 private:
  const uint64_t* n_;
  size_t k_;
  uint64_t n0_;
};

void to_limbs(uint64_t* out, const mp_int& a, size_t k) {
  for (size_t i = 0; i < k; ++i) out[i] = i < a.count ? a.limb[i] : 0;
}

}  // namespace

uint32_t mp_exp_mod(mp_int* r, const mp_int& base, const mp_int& exp, const mp_int& m) {
  if (!mp_is_odd(m) || m.count > kMpMaxModulusLimbs) return werr::invalid_parameter;
  const montgomery_c mont(m);
  const size_t k = mont.k();
  const unsigned width = mp_window_width(mp_bits(exp));
  const size_t entries = size_t(1) << (width - 1);  // odd powers g, g^3, ..., g^(2^w - 1)
  auto* table = static_cast<uint64_t*>(std::calloc(entries + 2, k * 8));
  if (!table) return werr::out_of_memory;
  uint64_t* acc = table + entries * k;
  uint64_t* square = acc + k;

  // R^2 mod m turns values into Montgomery form.
  mp_int tmp;
  tmp.count = uint32_t(2 * k + 1);
  std::memset(tmp.limb, 0, tmp.count * 8);
  tmp.limb[2 * k] = 1;
  mp_mod(&tmp, tmp, m);
  uint64_t r2[kMpMaxModulusLimbs];
  to_limbs(r2, tmp, k);
  mp_mod(&tmp, base, m);
  to_limbs(table, tmp, k);
  mont.mul(table, table, r2);
  mont.mul(square, table, table);
  for (size_t i = 1; i < entries; ++i) mont.mul(table + i * k, table + (i - 1) * k, square);
  std::memset(acc, 0, k * 8);
  acc[0] = 1;
  mont.mul(acc, acc, r2);  // 1 in Montgomery form

  // Left to right: zero bits square; a one bit opens a window that ends at
  // the lowest one bit within reach.
  for (size_t i = mp_bits(exp); i-- > 0;) {
    if (!bit(exp, i)) {
      mont.mul(acc, acc, acc);
      continue;
    }
    size_t low = i + 1 >= width ? i + 1 - width : 0;
    while (!bit(exp, low)) ++low;
    size_t value = 0;
    for (size_t j = i + 1; j-- > low;) {
      value = value << 1 | bit(exp, j);
      mont.mul(acc, acc, acc);
    }
    mont.mul(acc, acc, table + (value >> 1) * k);
    i = low;
  }

  // Out of Montgomery form: multiply by 1.
  std::memset(square, 0, k * 8);
  square[0] = 1;
  mont.mul(acc, acc, square);
  std::memcpy(r->limb, acc, k * 8);
  r->count = uint32_t(k);
  trim(r);
  crypto_bytes::wipe(table, (entries + 2) * k * 8);
  std::free(table);
  mp_wipe(&tmp);
  crypto_bytes::wipe(r2, sizeof r2);
  return werr::ok;
}
