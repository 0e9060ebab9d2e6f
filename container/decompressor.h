// Block decompressors: one object per open container, reused for every
// block, decoding a block's stored bytes in one call into a buffer of exactly
// the block size.
#pragma once
#include <cstddef>
#include <cstdint>

class CisoDecompressor {
 public:
  virtual void release() = 0;
  // Decodes src into dst. With produced null, dst must come out exactly
  // full. Errors: 11 corrupt data; deflate: 39 output would overflow, 38
  // stream ended short of dst_len; LZMA: 11 also for a short result, 31 an
  // output overflow, 14, 87 as the decoder reports them.
  virtual uint32_t decompress(const void* src, size_t src_len, void* dst, size_t dst_len, size_t* produced) = 0;

 protected:
  ~CisoDecompressor() = default;
};

// Raw deflate (no zlib or gzip wrapper, 32 KiB window). 14 out of memory.
uint32_t ciso_zip_decompressor_create(CisoDecompressor** out);
// LZMA with the given properties byte (lc + lp * 9 + pb * 45) and the block
// size as dictionary and uncompressed size. 11 for properties above 224, 14
// out of memory.
uint32_t ciso_lzma_decompressor_create(uint32_t block_size, uint8_t props, CisoDecompressor** out);
// The decompressor of a media header's compression method: 0 with *out null
// for method 0, 1305 for an unknown method.
uint32_t ciso_decompressor_for_method(uint8_t method, uint32_t block_size, uint8_t props, CisoDecompressor** out);
