// Non-negative multi-precision integers of 64-bit limbs, least significant
// limb first, with the modular exponentiation RSA needs. Capacity is fixed:
// moduli up to 8192 bits, and products of two such numbers.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kMpMaxModulusLimbs = 128;                  // 8192 bits
constexpr size_t kMpCapacity = 2 * kMpMaxModulusLimbs + 2;  // products and R^2

struct mp_int {
  uint32_t count = 0;  // significant limbs; 0 for zero
  uint64_t limb[kMpCapacity];
};

// Big-endian bytes to a number; false when the value does not fit.
bool mp_from_be(mp_int* r, const void* bytes, size_t len);
// The number as len big-endian bytes, left-padded with zeros; false when it
// needs more than len bytes.
bool mp_to_be(const mp_int& a, void* out, size_t len);
void mp_set_u64(mp_int* r, uint64_t v);
size_t mp_bits(const mp_int& a);
inline size_t mp_bytes(const mp_int& a) { return (mp_bits(a) + 7) / 8; }
inline bool mp_is_odd(const mp_int& a) { return a.count && (a.limb[0] & 1); }
int mp_cmp(const mp_int& a, const mp_int& b);

// r = a + b, r = a - b (a >= b), r = a * b; r may alias an operand. Add and
// mul return false when the result exceeds the capacity.
bool mp_add(mp_int* r, const mp_int& a, const mp_int& b);
void mp_sub(mp_int* r, const mp_int& a, const mp_int& b);
bool mp_mul(mp_int* r, const mp_int& a, const mp_int& b);
// r = a mod m for m > 0; r may alias a.
void mp_mod(mp_int* r, const mp_int& a, const mp_int& m);

// r = base^exp mod m by Montgomery multiplication and a sliding window.
// Requires an odd modulus of at most kMpMaxModulusLimbs limbs, else 87;
// base may be any size (it is reduced first). 14 when the window table
// cannot be allocated.
uint32_t mp_exp_mod(mp_int* r, const mp_int& base, const mp_int& exp, const mp_int& m);

// Window width for an exponent of the given bit length.
unsigned mp_window_width(size_t exp_bits);

void mp_wipe(mp_int* a);
