/*
 * Implements the XEX mode declared in the header: keys_t holds the two AES-128 schedules behind a
 * reference count, and each xex_c holds its own offset, checksum and work buffer. create_pair
 * builds one keys_t and two objects over it, and the single-direction creators build a pair and
 * release the half not asked for. A caller sets the nonce, calls process any number of times, then
 * calls finish. process cuts the data into batches of at most kBatch blocks, and process_batch
 * carries the offset and checksum from batch to batch, so the way the data is split never changes
 * the output or the tag.
 */
#include "crypto/xex.h"

#include <atomic>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "crypto/bytes.h"


// The key schedules, shared by the two objects of a pair.
struct xex_c::keys_t {
  // Counts the objects sharing the schedules: make starts it at 1, and create_pair raises it to 2
  // before building the second object.
  std::atomic<int> refs{1};
  aes128_key_t data;   // both directions: the tag always uses the forward cipher
  aes128_key_t tweak;  // encryption schedule only

  static uint32_t make(const void* key, size_t key_len, keys_t** out) {
    *out = nullptr;
    // Any other length fails before anything is allocated, with *out already null.
    if (key_len != 16 && key_len != 32) return werr::invalid_parameter;
    auto* k = new (std::nothrow) keys_t();
    if (!k) return werr::out_of_memory;
    auto* bytes = static_cast<const uint8_t*>(key);
    aes128_set_key(&k->data, bytes, 16, aes_schedule::both);
    // A 32-byte key gives its second half to the tweak schedule, while a 16-byte key reuses the
    // same 16 bytes.
    aes128_set_key(&k->tweak, key_len == 32 ? bytes + 16 : bytes, 16, aes_schedule::encrypt);
    *out = k;
    return werr::ok;
  }
  void release() {
    // Only the last releaser wipes and frees; acq_rel orders the other holder's earlier uses
    // before the wipe.
    if (refs.fetch_sub(1, std::memory_order_acq_rel) != 1) return;
    aes128_wipe(&data);
    aes128_wipe(&tweak);
    delete this;
  }
};

uint32_t xex_c::create_encryptor(const void* key, size_t key_len, xex_c** out) {
  xex_c* unused = nullptr;
  const uint32_t err = create_pair(key, key_len, out, &unused);
  // unused is non-null only on success, and releasing it deletes that object and drops its key
  // reference, so the caller's object becomes the sole owner.
  if (unused) unused->release();
  return err;
}

uint32_t xex_c::create_decryptor(const void* key, size_t key_len, xex_c** out) {
  xex_c* unused = nullptr;
  const uint32_t err = create_pair(key, key_len, &unused, out);
  if (unused) unused->release();
  return err;
}

uint32_t xex_c::create_pair(const void* key, size_t key_len, xex_c** encryptor, xex_c** decryptor) {
  *encryptor = *decryptor = nullptr;
  keys_t* keys;
  if (const uint32_t err = keys_t::make(key, key_len, &keys)) return err;
  auto* enc = new (std::nothrow) xex_c(keys, true);
  if (!enc) {
    keys->release();
    return werr::out_of_memory;
  }
  // The count is raised only once enc exists, so a failed enc needs a single release to free the
  // keys.
  keys->refs.fetch_add(1, std::memory_order_relaxed);
  auto* dec = new (std::nothrow) xex_c(keys, false);
  if (!dec) {
    // refs is 2 here: this release drops it to 1, and enc's destructor drops it to 0 and frees the
    // schedules.
    keys->release();
    enc->release();
    return werr::out_of_memory;
  }
  *encryptor = enc, *decryptor = dec;
  return werr::ok;
}

xex_c::~xex_c() {
  crypto_bytes::wipe(offset_, sizeof offset_);
  crypto_bytes::wipe(checksum_, sizeof checksum_);
  keys_->release();
}

void xex_c::release() { delete this; }

void xex_c::set_nonce(uint64_t low, uint64_t high) {
  alignas(16) uint8_t nonce[16];
  crypto_bytes::store_le64(nonce, low);
  crypto_bytes::store_le64(nonce + 8, high);
  // The nonce is encrypted in place under the tweak schedule, and the result becomes the first
  // offset.
  aes128_encrypt(&keys_->tweak, nonce, nonce, 1);
  offset_[0] = crypto_bytes::load_le64(nonce);
  offset_[1] = crypto_bytes::load_le64(nonce + 8);
  checksum_[0] = checksum_[1] = 0;
}

void xex_c::process(const void* in, void* out, size_t blocks) {
  auto* src = static_cast<const uint8_t*>(in);
  auto* dst = static_cast<uint8_t*>(out);
  while (blocks) {
    // Capping each pass at kBatch keeps process_batch within its fixed-size offsets array.
    const size_t n = blocks < kBatch ? blocks : kBatch;
    process_batch(src, dst, n);
    src += 16 * n, dst += 16 * n, blocks -= n;
  }
}

// Offsets for the whole batch first, then one pass through the cipher so the
// block implementation can keep several blocks in flight.
void xex_c::process_batch(const uint8_t* in, uint8_t* out, size_t blocks) {
  using crypto_bytes::load_le64, crypto_bytes::store_le64;
  uint64_t offsets[kBatch][2];
  uint8_t* const work = work_;
  // Locals: byte stores may alias the members, which would keep them in memory.
  const bool encrypt = encrypt_;
  uint64_t lo = offset_[0], hi = offset_[1], sum0 = checksum_[0], sum1 = checksum_[1];
  for (size_t i = 0; i < blocks; ++i) {
    const uint64_t a = load_le64(in + 16 * i), b = load_le64(in + 16 * i + 8);
    // The checksum always covers plaintext: when encrypting that is the input, added here, and
    // when decrypting it is the output, added after the cipher.
    if (encrypt) sum0 ^= a, sum1 ^= b;
    offsets[i][0] = lo, offsets[i][1] = hi;
    store_le64(work + 16 * i, a ^ lo);
    store_le64(work + 16 * i + 8, b ^ hi);
    // Times x in GF(2^128): shift left one bit, fold the carry into 0x87.
    const uint64_t carry = hi >> 63;
    hi = hi << 1 | lo >> 63;
    // Worked doubling: with hi = 0x8000000000000000 and lo = 0, carry is 1, so hi becomes 0 and lo
    // becomes 0x87. The expression 0 - carry is an all-ones mask only when carry is 1, so no
    // branch is needed.
    lo = lo << 1 ^ (0x87 & (0 - carry));
  }
  if (encrypt)
    aes128_encrypt(&keys_->data, work, work, blocks);
  else
    aes128_decrypt(&keys_->data, work, work, blocks);
  for (size_t i = 0; i < blocks; ++i) {
    // Each block is unwhitened with its own offset, saved before the doubling moved on.
    const uint64_t a = load_le64(work + 16 * i) ^ offsets[i][0], b = load_le64(work + 16 * i + 8) ^ offsets[i][1];
    if (!encrypt) sum0 ^= a, sum1 ^= b;
    store_le64(out + 16 * i, a);
    store_le64(out + 16 * i + 8, b);
  }
  // The members are written back once per batch, so the next batch continues the same offset
  // sequence.
  offset_[0] = lo, offset_[1] = hi, checksum_[0] = sum0, checksum_[1] = sum1;
  // The whitened blocks are wiped so they do not linger in the object.
  crypto_bytes::wipe(work, 16 * blocks);
}

void xex_c::finish(void* tag, size_t len) {
  using crypto_bytes::load_le64, crypto_bytes::store_le64;
  alignas(16) uint8_t block[16];
  // The offset used here is the one reached after the last block, and finish does not advance it,
  // so calling finish twice gives the same tag.
  store_le64(block, checksum_[0] ^ offset_[0]);
  store_le64(block + 8, checksum_[1] ^ offset_[1]);
  aes128_encrypt(&keys_->data, block, block, 1);
  store_le64(block, load_le64(block) ^ offset_[0]);
  store_le64(block + 8, load_le64(block + 8) ^ offset_[1]);
  // A len above 16 is cut to 16.
  std::memcpy(tag, block, len < 16 ? len : 16);
  crypto_bytes::wipe(block, sizeof block);
}
