// The two AES-128 implementations behind aes.h: the processor instructions
// and the lookup tables. Both read the same key schedule layout. The process
// uses one, chosen at the first key set-up; tests and benchmarks may pin
// either with aes_select.
#pragma once
#include "crypto/aes.h"

struct aes_impl_t {
  const char* name;
  void (*encrypt)(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks);
  void (*decrypt)(const aes128_key_t* ks, const uint8_t* in, uint8_t* out, size_t blocks);
};

const aes_impl_t* aes_impl_tables();
const aes_impl_t* aes_impl_instructions();
// CPUID leaf 1 reports both AES (ECX bit 25) and SSSE3 (ECX bit 9).
bool aes_instructions_usable();

// The implementation in use, chosen on the first call.
const aes_impl_t* aes_selected();
void aes_select(const aes_impl_t* impl);

// Table helpers the portable key expansion uses.
uint8_t aes_sbox(uint8_t x);
// InvMixColumns of one round-key column (four bytes in order).
void aes_inv_mix_column(uint8_t col[4]);
