/*
 * Inflates raw-deflate blocks. One z_stream is opened with window bits -15, which means no zlib
 * header or trailer, and it is reset and run once with Z_FINISH for each block.
 * ciso_decompressor_for_method picks this decompressor, the LZMA one or none, based on the method
 * byte.
 */
#include <zlib.h>

#include <climits>
#include <new>

#include "base/errors.h"
#include "container/decompressor.h"
#include "container/format.h"

namespace {

// One raw-inflate stream, reset for every block.
class CisoZipDecompressor final : public CisoDecompressor {
 public:
  uint32_t init() {
    return inflateInit2(&z_, -15) == Z_OK ? werr::ok : werr::out_of_memory;
  }
  void release() override {
    inflateEnd(&z_);
    delete this;
  }
  uint32_t decompress(const void* src, size_t src_len, void* dst, size_t dst_len, size_t* produced) override {
    // avail_in and avail_out are uInt, so lengths past UINT_MAX cannot be given in one call.
    if (src_len > UINT_MAX || dst_len > UINT_MAX) return werr::invalid_parameter;
    inflateReset(&z_);
    z_.next_in = static_cast<Bytef*>(const_cast<void*>(src));
    z_.avail_in = uInt(src_len);
    z_.next_out = static_cast<Bytef*>(dst);
    z_.avail_out = uInt(dst_len);
    const int rc = inflate(&z_, Z_FINISH);
    if (rc == Z_OK || rc == Z_BUF_ERROR) {
      // The output filled before the stream ended: it would overflow. A
      // stream that simply ran out of input is corrupt.
      if (z_.avail_out == 0) return werr::insufficient_buffer;
      return werr::bad_format;
    }
    if (rc != Z_STREAM_END) return werr::bad_format;
    // With produced, a short block is accepted and its length reported: a 2048-byte buffer with
    // 1500 bytes inflated gives *produced = 1500. Without it, anything short of dst_len fails.
    const size_t got = dst_len - z_.avail_out;
    if (produced) *produced = got;
    else if (got != dst_len) return werr::handle_eof;
    return werr::ok;
  }

 private:
  z_stream z_{};
};

}  // namespace

uint32_t ciso_zip_decompressor_create(CisoDecompressor** out) {
  *out = nullptr;
  auto* d = new (std::nothrow) CisoZipDecompressor();
  if (!d) return werr::out_of_memory;
  if (const uint32_t err = d->init()) {
    delete d;
    return err;
  }
  *out = d;
  return werr::ok;
}

uint32_t ciso_decompressor_for_method(uint8_t method, uint32_t block_size, uint8_t props, CisoDecompressor** out) {
  *out = nullptr;
  // Stored blocks need no decompressor, so this returns ok with *out left null.
  if (method == ciso::compress_none) return werr::ok;
  if (method == ciso::compress_deflate) return ciso_zip_decompressor_create(out);
  if (method == ciso::compress_lzma) return ciso_lzma_decompressor_create(block_size, props, out);
  return werr::unknown_revision;
}
