/*
 * Compresses fixed-size blocks with LZMA or raw deflate and decides, for each block, whether it is
 * stored as zero bytes (all-zero input), kept as it is, or stored compressed and padded to a
 * multiple of 32. ciso_compress_blocks hands block indexes out through one atomic counter to the
 * calling thread and up to 63 helpers, and each of them runs ciso_compress_block on whole blocks.
 * Every block is compressed on its own, so the output does not depend on which thread takes it.
 * Each thread records its first error in its own slot, and the slots are read only after every
 * helper has been joined.
 */
#include "container/block_compress.h"

#include <zlib.h>

#include <atomic>
#include <cstring>
#include <thread>

#include "base/errors.h"
#include "container/format.h"
#include "container/lzma_alloc.h"
#include "lzma_sdk/LzmaEnc.h"

namespace {

// Both levels are fixed, so the same input always gives the same block.
constexpr int kLzmaLevel = 5;
constexpr int kDeflateLevel = 9;

bool all_zero(const uint8_t* p, size_t n) {
  for (size_t i = 0; i < n; ++i)
    if (p[i]) return false;
  return true;
}

// The compressed length, or 0 when the block did not fit in limit bytes.
uint32_t lzma_block(const uint8_t* in, uint32_t b, uint8_t* out, size_t limit, uint32_t* err) {
  CLzmaEncProps props;
  LzmaEncProps_Init(&props);
  props.level = kLzmaLevel;
  // The dictionary spans exactly one block, which matches the decompressor taking the block size
  // as its dictionary.
  props.dictSize = b;
  // With lc + lp * 9 + pb * 45, these give 3 + 0 + 90 = 93, which is 0x5D.
  props.lc = 3, props.lp = 0, props.pb = 2;  // properties byte 0x5D
  props.numThreads = 1;
  Byte encoded_props[LZMA_PROPS_SIZE];
  SizeT props_size = sizeof encoded_props;
  // On the way in, len is the room the encoder may use; on the way out, it is the length written.
  SizeT len = limit;
  const SRes res = LzmaEncode(out, &len, in, b, &props, encoded_props, &props_size, 0, nullptr, lzma_heap(),
                              lzma_heap());
  // A block that does not fit returns 0 and leaves err at ok, so the caller keeps the block as it
  // is.
  if (res == SZ_ERROR_OUTPUT_EOF) return 0;
  *err = lzma_error(res);
  return res == SZ_OK ? uint32_t(len) : 0;
}

uint32_t deflate_block(const uint8_t* in, uint32_t b, uint8_t* out, size_t limit, uint32_t* err) {
  z_stream z{};
  // Negative window bits give raw deflate with a 2^15 = 32 KiB window and no wrapper, which is
  // what the deflate decompressor expects. Setup failure is reported as out of memory.
  if (deflateInit2(&z, kDeflateLevel, Z_DEFLATED, -15, 9, Z_DEFAULT_STRATEGY) != Z_OK) {
    *err = werr::out_of_memory;
    return 0;
  }
  z.next_in = const_cast<Bytef*>(in);
  z.avail_in = b;
  z.next_out = out;
  z.avail_out = uInt(limit);
  // A single Z_FINISH call reaches Z_STREAM_END only if the whole output fit within limit. Any
  // other result gives length 0, which keeps the block as it is without an error.
  const int rc = deflate(&z, Z_FINISH);
  const uint32_t len = rc == Z_STREAM_END ? uint32_t(limit - z.avail_out) : 0;
  deflateEnd(&z);
  return len;
}

}  // namespace

uint32_t ciso_compress_block(uint8_t method, const uint8_t* in, uint32_t b, uint8_t* out, uint32_t* stored) {
  *stored = b;
  if (method == ciso::compress_none) return werr::ok;
  if (method != ciso::compress_lzma && method != ciso::compress_deflate) return werr::invalid_parameter;
  if (all_zero(in, b)) {
    *stored = 0;
    return werr::ok;
  }
  // Only a result that still saves a 32-byte unit after padding is worth it.
  const size_t limit = b - 32;
  uint32_t err = werr::ok;
  const uint32_t len = method == ciso::compress_lzma ? lzma_block(in, b, out, limit, &err)
                                                     : deflate_block(in, b, out, limit, &err);
  // On an error, *stored is still b; a length of 0 without an error means the block is kept as it
  // is.
  if (err || len == 0) return err;
  // For example, len 1000 pads to 1024. Because len is at most b - 32, the padded result stays
  // inside out's b bytes.
  const uint32_t padded = uint32_t(ciso::roundup32(len));
  memset(out + len, 0, padded - len);
  *stored = padded;
  return werr::ok;
}

uint32_t ciso_compress_blocks(uint8_t method, const uint8_t* in, uint32_t b, size_t count, uint8_t* out,
                              uint32_t* stored, unsigned threads) {
  constexpr unsigned kMaxThreads = 64;
  // Each fetch_add claims one block index, so every block is compressed exactly once, whatever the
  // thread count.
  std::atomic<size_t> next{0};
  uint32_t first_error[kMaxThreads] = {};  // one slot per thread
  auto work = [&](unsigned slot) {
    for (size_t k; (k = next.fetch_add(1)) < count;) {
      const uint32_t err = ciso_compress_block(method, in + k * b, b, out + k * b, &stored[k]);
      if (err && !first_error[slot]) first_error[slot] = err;
    }
  };
  if (threads > kMaxThreads) threads = kMaxThreads;
  // Never more threads than blocks. When threads or count is 0, no helper starts, and the calling
  // thread alone runs work.
  if (threads > count) threads = unsigned(count);
  std::thread pool[kMaxThreads - 1];
  unsigned started = 0;
  // Slot 0 belongs to the calling thread, and helpers take slots 1 to threads - 1, so the pool
  // needs 63 entries.
  for (; started + 1 < threads; ++started) pool[started] = std::thread(work, started + 1);
  work(0);
  // Helpers capture locals by reference, so every one must be joined before first_error is read or
  // the function returns.
  for (unsigned i = 0; i < started; ++i) pool[i].join();
  // Returns the first error in slot order, which is not necessarily the error of the
  // lowest-numbered block.
  for (uint32_t err : first_error)
    if (err) return err;
  return werr::ok;
}
