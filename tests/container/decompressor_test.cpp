// Block decompressors: exact-size decoding, and the errors of streams that
// end short, overflow or are corrupt.
#include <gtest/gtest.h>

#include "container/block_compress.h"
#include "container/decompressor.h"
#include "container/format.h"
#include "fixture.h"

using namespace fixture;

namespace {

struct decompressor_ref {
  CisoDecompressor* d = nullptr;
  ~decompressor_ref() {
    if (d) d->release();
  }
};

// A compressed block of b bytes of text-like media.
bytes packed(uint8_t method, uint32_t b) {
  const bytes media = make_media(b, 4);
  bytes out(b);
  uint32_t stored = 0;
  EXPECT_EQ(ciso_compress_block(method, media.data(), b, out.data(), &stored), 0u);
  EXPECT_GT(stored, 0u);
  EXPECT_LT(stored, b);
  out.resize(stored);
  return out;
}

TEST(Decompressors, DecodeExactlyOneBlock) {
  for (uint8_t method : {ciso::compress_deflate, ciso::compress_lzma}) {
    decompressor_ref d;
    ASSERT_EQ(ciso_decompressor_for_method(method, 4096, ciso::kLzmaProperties, &d.d), 0u);
    const bytes src = packed(method, 4096);
    bytes dst(4096);
    // Twice: the decoder state is reset for every block.
    for (int round = 0; round < 2; ++round) {
      ASSERT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), dst.size(), nullptr), 0u);
      EXPECT_EQ(dst, make_media(4096, 4));
    }
    size_t produced = 0;
    ASSERT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), dst.size(), &produced), 0u);
    EXPECT_EQ(produced, 4096u);
  }
}

TEST(Decompressors, DeflateShortAndOverflowingStreams) {
  decompressor_ref d;
  ASSERT_EQ(ciso_zip_decompressor_create(&d.d), 0u);
  const bytes src = packed(ciso::compress_deflate, 2048);
  bytes dst(4096);
  EXPECT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), 4096, nullptr), werr::handle_eof);
  size_t produced = 0;
  EXPECT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), 4096, &produced), 0u);
  EXPECT_EQ(produced, 2048u);
  EXPECT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), 1024, nullptr), werr::insufficient_buffer);
  EXPECT_EQ(d.d->decompress(src.data(), src.size() / 2, dst.data(), 2048, nullptr), werr::bad_format);
  const bytes junk(64, 0xFF);
  EXPECT_EQ(d.d->decompress(junk.data(), junk.size(), dst.data(), 2048, nullptr), werr::bad_format);
  // Still usable after failures.
  EXPECT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), 2048, nullptr), 0u);
}

TEST(Decompressors, LzmaShortOrCorruptStreams) {
  decompressor_ref d;
  ASSERT_EQ(ciso_lzma_decompressor_create(4096, ciso::kLzmaProperties, &d.d), 0u);
  const bytes src = packed(ciso::compress_lzma, 2048);
  bytes dst(4096);
  // A stream of 2048 bytes decoded as a 4096-byte block comes out short.
  EXPECT_EQ(d.d->decompress(src.data(), src.size(), dst.data(), 4096, nullptr), werr::bad_format);
  const bytes whole = packed(ciso::compress_lzma, 4096);
  EXPECT_EQ(d.d->decompress(whole.data(), whole.size() / 2, dst.data(), 4096, nullptr), werr::bad_format);
  bytes flipped = whole;
  flipped[0] = 0xFF;  // the range coder's first byte must be 0
  EXPECT_EQ(d.d->decompress(flipped.data(), flipped.size(), dst.data(), 4096, nullptr), werr::bad_format);
  EXPECT_EQ(d.d->decompress(whole.data(), whole.size(), dst.data(), 4096, nullptr), 0u);
  EXPECT_EQ(dst, make_media(4096, 4));
}

TEST(Decompressors, Creation) {
  decompressor_ref d;
  EXPECT_EQ(ciso_lzma_decompressor_create(4096, 225, &d.d), werr::bad_format);
  EXPECT_EQ(d.d, nullptr);
  EXPECT_EQ(ciso_decompressor_for_method(2, 4096, 0, &d.d), werr::unknown_revision);
  EXPECT_EQ(ciso_decompressor_for_method(ciso::compress_none, 4096, 0, &d.d), 0u);
  EXPECT_EQ(d.d, nullptr);
  // The largest block with properties 0x5D decodes with its table of
  // 1846 + 6144 probabilities and the destination as dictionary.
  ASSERT_EQ(ciso_lzma_decompressor_create(4u << 20, 0x5D, &d.d), 0u);
  const bytes media = make_media(4u << 20, 9);
  bytes src(4u << 20);
  uint32_t stored = 0;
  ASSERT_EQ(ciso_compress_block(ciso::compress_lzma, media.data(), 4u << 20, src.data(), &stored), 0u);
  ASSERT_GT(stored, 0u);
  bytes dst(4u << 20);
  ASSERT_EQ(d.d->decompress(src.data(), stored, dst.data(), dst.size(), nullptr), 0u);
  EXPECT_EQ(dst, media);
}

}  // namespace
