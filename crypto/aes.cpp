// AES-128 key expansion (shared by both implementations), the choice of
// implementation and the block entry points.
#include "crypto/aes.h"

#include <atomic>
#include <cstring>

#include "base/errors.h"
#include "crypto/aes_impl.h"
#include "crypto/bytes.h"
#include "crypto/cpu.h"

namespace {

// Null until aes_selected picks an implementation or aes_select pins one. Storing null through
// aes_select makes the next call choose again.
std::atomic<const aes_impl_t*> g_impl{nullptr};

void expand_encrypt(uint8_t rk[11][16], const uint8_t* key) {
  std::memcpy(rk[0], key, 16);
  uint8_t rcon = 1;
  for (int r = 1; r <= 10; ++r) {
    const uint8_t* prev = rk[r - 1];
    // RotWord and SubWord of the previous round key's last word, with the round constant on its
    // first byte.
    uint8_t t[4] = {uint8_t(aes_sbox(prev[13]) ^ rcon), aes_sbox(prev[14]), aes_sbox(prev[15]), aes_sbox(prev[12])};
    for (int i = 0; i < 16; ++i) {
      // Each new word is the previous round's word XOR the word just made, starting from the
      // transformed last word.
      rk[r][i] = prev[i] ^ t[i & 3];
      t[i & 3] = rk[r][i];
    }
    // Doubles rcon in GF(2^8): 1, 2, 4 and so on up to 0x80. Then 0x80 << 1 truncates to 0, and
    // XOR 0x1B gives 0x1B, followed by 0x36.
    rcon = uint8_t(rcon << 1 ^ (rcon & 0x80 ? 0x1B : 0));
  }
}

// The equivalent inverse cipher: round keys in reverse order, the inner ones
// passed through InvMixColumns.
void expand_decrypt(uint8_t dk[11][16], const uint8_t ek[11][16]) {
  for (int r = 0; r <= 10; ++r) {
    std::memcpy(dk[r], ek[10 - r], 16);
    // The outer round keys are only XORed onto the state, with no column mixing beside them, so
    // they are copied unchanged.
    if (r != 0 && r != 10)
      for (int c = 0; c < 4; ++c) aes_inv_mix_column(dk[r] + 4 * c);
  }
}

}  // namespace

bool aes_instructions_usable() {
  const cpu_features_t& f = cpu_features();
  return f.aes && f.ssse3;
}

const aes_impl_t* aes_selected() {
  const aes_impl_t* impl = g_impl.load(std::memory_order_acquire);
  if (impl) return impl;
  const aes_impl_t* chosen = aes_instructions_usable() ? aes_impl_instructions() : aes_impl_tables();
  // Whoever publishes first wins; the release store makes its tables visible.
  g_impl.compare_exchange_strong(impl, chosen, std::memory_order_acq_rel, std::memory_order_acquire);
  // A lost exchange loads the winner into impl, so every caller returns the same pointer.
  return impl ? impl : chosen;
}

void aes_select(const aes_impl_t* impl) { g_impl.store(impl, std::memory_order_release); }

uint32_t aes128_set_key(aes128_key_t* ks, const void* key, size_t key_len, unsigned which) {
  if (key_len != 16 || !(which & aes_schedule::both)) return werr::invalid_parameter;
  // Fixes the process-wide implementation at key set-up; the result is not needed, since both
  // implementations read this schedule layout.
  aes_selected();
  uint8_t ek[11][16];
  expand_encrypt(ek, static_cast<const uint8_t*>(key));
  if (which & aes_schedule::encrypt) std::memcpy(ks->enc, ek, sizeof ek);
  if (which & aes_schedule::decrypt) expand_decrypt(ks->dec, ek);
  crypto_bytes::wipe(ek, sizeof ek);
  return werr::ok;
}

void aes128_encrypt(const aes128_key_t* ks, const void* in, void* out, size_t blocks) {
  aes_selected()->encrypt(ks, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), blocks);
}

void aes128_decrypt(const aes128_key_t* ks, const void* in, void* out, size_t blocks) {
  aes_selected()->decrypt(ks, static_cast<const uint8_t*>(in), static_cast<uint8_t*>(out), blocks);
}

void aes128_wipe(aes128_key_t* ks) { crypto_bytes::wipe(ks, sizeof *ks); }
