// LZMA blocks: a 13-byte LZMA-alone header (properties byte, dictionary size,
// uncompressed size) is made from the block size; each block then decodes
// straight into the caller's buffer, which is the decoder's dictionary, so no
// separate dictionary is allocated.
#include <cstring>
#include <new>

#include "base/errors.h"
#include "container/decompressor.h"
#include "container/le.h"
#include "container/lzma_alloc.h"
#include "lzma_sdk/LzmaDec.h"

class LzmaBlockDecompressor {
 public:
  virtual void release() = 0;
  // Decodes src into dst (capacity cap); *end is where the output stopped.
  virtual uint32_t decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t cap, uint8_t** end) = 0;
  virtual void destroy() = 0;

 protected:
  ~LzmaBlockDecompressor() = default;
};

namespace {

constexpr size_t kAloneHeader = 13;

class LzmaDorvanBlockDecompressor final : public LzmaBlockDecompressor {
 public:
  // Errors as the SDK's allocation reports them, mapped.
  uint32_t init(const uint8_t header[kAloneHeader]) {
    LzmaDec_Construct(&dec_);
    size_ = ciso_le::get64(header + LZMA_PROPS_SIZE);
    return lzma_error(LzmaDec_AllocateProbs(&dec_, header, LZMA_PROPS_SIZE, lzma_heap()));
  }
  void release() override {
    destroy();
    delete this;
  }
  void destroy() override { LzmaDec_FreeProbs(&dec_, lzma_heap()); }
  uint32_t decode(const uint8_t* src, size_t src_len, uint8_t* dst, size_t cap, uint8_t** end) override {
    dec_.dic = dst;
    dec_.dicBufSize = cap;
    LzmaDec_Init(&dec_);
    // Never more than the header announces, nor more than the buffer holds.
    const size_t limit = size_ < cap ? size_t(size_) : cap;
    SizeT in_len = src_len;
    ELzmaStatus status;
    const SRes res = LzmaDec_DecodeToDic(&dec_, limit, src, &in_len, LZMA_FINISH_END, &status);
    *end = dst + dec_.dicPos;
    dec_.dic = nullptr;
    if (res != SZ_OK) return lzma_error(res);
    if (status == LZMA_STATUS_NEEDS_MORE_INPUT) return werr::bad_format;
    return werr::ok;
  }

 private:
  CLzmaDec dec_{};
  uint64_t size_ = 0;  // the uncompressed size the header announces
};

class CisoLzmaDecompressor final : public CisoDecompressor {
 public:
  explicit CisoLzmaDecompressor(LzmaBlockDecompressor* block) : block_(block) {}
  void release() override {
    block_->release();
    delete this;
  }
  uint32_t decompress(const void* src, size_t src_len, void* dst, size_t dst_len, size_t* produced) override {
    uint8_t* end = nullptr;
    auto* out = static_cast<uint8_t*>(dst);
    if (const uint32_t err = block_->decode(static_cast<const uint8_t*>(src), src_len, out, dst_len, &end)) return err;
    if (produced) *produced = size_t(end - out);
    else if (end != out + dst_len) return werr::bad_format;
    return werr::ok;
  }

 private:
  LzmaBlockDecompressor* block_;
};

}  // namespace

uint32_t ciso_lzma_decompressor_create(uint32_t block_size, uint8_t props, CisoDecompressor** out) {
  *out = nullptr;
  uint8_t header[kAloneHeader];
  header[0] = props;
  ciso_le::put32(header + 1, block_size);
  ciso_le::put64(header + 5, block_size);
  auto* block = new (std::nothrow) LzmaDorvanBlockDecompressor();
  if (!block) return werr::out_of_memory;
  if (const uint32_t err = block->init(header)) {
    block->release();
    return err;
  }
  auto* d = new (std::nothrow) CisoLzmaDecompressor(block);
  if (!d) {
    block->release();
    return werr::out_of_memory;
  }
  *out = d;
  return werr::ok;
}
