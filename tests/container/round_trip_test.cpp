// Containers written by the writer read back the same media through the
// reader, for every compression, hash and encryption, several block sizes,
// last blocks of 1 and B bytes, zero blocks, patches and several parts.
#include <gtest/gtest.h>

#include "container/format.h"
#include "fixture.h"

using namespace fixture;

namespace {

// A part_size of 0 leaves parts unsplit. Only a nonzero value makes the test demand several parts.
// media_size sets the last block, e.g. 3 * 4096 + 1 leaves a final block of 1 byte.
struct round_trip_case {
  const char* name;
  uint32_t block;
  uint8_t compression, hash;
  const char* password;
  size_t media_size;
  uint64_t part_size;
};

// block_4m uses the largest block the writer accepts, since (4 << 20) + 32 is refused below. Its
// media is one full block plus a 1000-byte last block.
const round_trip_case kCases[] = {
    {"lzma_sha256", 2048, ciso::compress_lzma, ciso::hash_sha256, nullptr, 50000, 0},
    {"deflate_crc32", 4096, ciso::compress_deflate, ciso::hash_crc32, nullptr, 40001, 0},
    {"plain", 2048, ciso::compress_none, ciso::hash_none, nullptr, 30000, 0},
    {"stored_sha256", 8192, ciso::compress_none, ciso::hash_sha256, nullptr, 70000, 0},
    {"lzma_unhashed", 2048, ciso::compress_lzma, ciso::hash_none, nullptr, 20000, 0},
    {"lzma_encrypted", 2048, ciso::compress_lzma, ciso::hash_sha256, "pass word", 30000, 0},
    {"deflate_encrypted_unhashed", 4096, ciso::compress_deflate, ciso::hash_none, "x", 20000, 0},
    {"stored_encrypted_parts", 2048, ciso::compress_none, ciso::hash_crc32, "pw", 50000, 8192},
    {"lzma_parts", 4096, ciso::compress_lzma, ciso::hash_sha256, nullptr, 100000, 4096},
    {"plain_parts", 2048, ciso::compress_none, ciso::hash_none, nullptr, 30000, 1024},
    {"last_block_1", 4096, ciso::compress_deflate, ciso::hash_sha256, nullptr, 3 * 4096 + 1, 0},
    {"last_block_full", 4096, ciso::compress_lzma, ciso::hash_crc32, nullptr, 5 * 4096, 0},
    {"block_64k", 65536, ciso::compress_lzma, ciso::hash_sha256, nullptr, 200000, 0},
    {"block_4m", 4u << 20, ciso::compress_deflate, ciso::hash_sha256, nullptr, (4u << 20) + 1000, 0},
};

class RoundTrip : public testing::TestWithParam<round_trip_case> {};

TEST_P(RoundTrip, ReadsBackTheMedia) {
  const round_trip_case& c = GetParam();
  // Using the block size as the seed shifts which 5000-byte stretch is text, noise or zeros from
  // case to case.
  const bytes media = make_media(c.media_size, c.block);
  uint32_t err = 0;
  const auto parts = write_container(settings(c.block, c.compression, c.hash, c.password, c.part_size), media, {}, &err);
  ASSERT_EQ(err, 0u);
  if (c.part_size) {
    ASSERT_GT(parts.size(), 1u);
    // Every part, including the last, must fit the part size, even when it is smaller than the
    // block, as in plain_parts (1024 against 2048).
    for (const bytes& p : parts) EXPECT_LE(p.size(), c.part_size);
  }
  MemoryFiles files;
  add_parts(&files, "media.ciso", parts);
  Passwords passwords({c.password});
  reader_ref r;
  ASSERT_EQ(open_files(&files, "media.ciso", &r, c.password ? &passwords : nullptr), 0u);
  ASSERT_EQ(r->media_size(), media.size());

  // The 100 extra bytes are prefilled with 0xEE, so a reader that left them untouched would fail
  // the zero check on the last byte.
  bytes got(media.size() + 100, 0xEE);
  ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
  EXPECT_TRUE(std::equal(media.begin(), media.end(), got.begin()));
  EXPECT_EQ(got.back(), 0);  // past the media: zeros

  // Ranges that start and end inside blocks and cross several of them.
  for (uint64_t at : {uint64_t(1), uint64_t(c.block - 3), uint64_t(media.size() / 2), uint64_t(media.size() - 7)}) {
    bytes part(2 * c.block + 11);
    ASSERT_EQ(r->read(at, part.data(), part.size()), 0u) << at;
    for (size_t i = 0; i < part.size(); ++i)
      ASSERT_EQ(part[i], at + i < media.size() ? media[at + i] : 0) << at + i;
  }
  // A checking pass without a buffer, then reads of what it checked.
  ASSERT_EQ(r->read(0, nullptr, media.size()), 0u);
  bytes again(media.size());
  ASSERT_EQ(r->read(0, again.data(), again.size()), 0u);
  EXPECT_EQ(again, media);
}

INSTANTIATE_TEST_SUITE_P(Settings, RoundTrip, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<round_trip_case>& p) { return std::string(p.param.name); });

TEST(RoundTripDetails, ReadsPastTheMediaSizeGiveZeros) {
  const bytes media = make_media(10000);
  for (uint8_t compression : {ciso::compress_none, ciso::compress_lzma}) {
    const auto parts = write_container(settings(2048, compression, ciso::hash_none), media);
    reader_ref r;
    ASSERT_EQ(open_memory(parts[0], &r), 0u);
    uint8_t buf[10];
    memset(buf, 0xEE, sizeof buf);
    // This read straddles the end: 4 media bytes, then 6 zeros. The next read lies wholly past the
    // end and gives only zeros, still without an error.
    ASSERT_EQ(r->read(media.size() - 4, buf, sizeof buf), 0u);
    EXPECT_EQ(bytes(buf, buf + 4), bytes(media.end() - 4, media.end()));
    EXPECT_EQ(bytes(buf + 4, buf + 10), bytes(6, 0));
    memset(buf, 0xEE, sizeof buf);
    ASSERT_EQ(r->read(media.size() + 5000, buf, sizeof buf), 0u);
    EXPECT_EQ(bytes(buf, buf + 10), bytes(10, 0));
  }
}

TEST(RoundTripDetails, PatchesOverlayTheStoredBytes) {
  const bytes media = make_media(5 * 2048, 3);
  // One patch crosses a block boundary, a later one overlaps it and wins.
  const std::vector<patch> patches = {{2040, bytes(20, 'P')}, {2050, bytes(4, 'Q')}, {9000, bytes(100, 'R')}};
  bytes expected = media;
  // Applying the patches in list order gives the same overlay the reader must produce.
  for (const patch& p : patches) std::copy(p.data.begin(), p.data.end(), expected.begin() + p.offset);
  for (uint8_t hash : {ciso::hash_none, ciso::hash_sha256}) {
    const auto parts = write_container(settings(2048, ciso::compress_lzma, hash), media, patches);
    reader_ref r;
    ASSERT_EQ(open_memory(parts[0], &r), 0u);
    bytes got(media.size());
    ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
    EXPECT_EQ(got, expected);
    // A read that starts inside a patch sees only the overlapping bytes.
    uint8_t small[8];
    // Bytes 2055..2059 are 'P' and 2060..2062 are the original media, so the read mixes patch and
    // stored bytes.
    ASSERT_EQ(r->read(2055, small, sizeof small), 0u);
    EXPECT_EQ(bytes(small, small + 8), bytes(expected.begin() + 2055, expected.begin() + 2063));
  }
}

TEST(RoundTripDetails, ZeroAndIncompressibleBlocks) {
  // Zero blocks store nothing: the container is its headers and tables.
  const bytes zeros(10 * 4096, 0);
  const auto parts = write_container(settings(4096, ciso::compress_deflate, ciso::hash_crc32), zeros);
  ASSERT_EQ(parts.size(), 1u);
  // Ten zero blocks add no block data: only the 96-byte part header, the 192-byte media header and
  // the two tables remain.
  EXPECT_EQ(parts[0].size(), 96u + 64 + 64 + 192);
  reader_ref r;
  ASSERT_EQ(open_memory(parts[0], &r), 0u);
  bytes got(zeros.size(), 1);
  ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
  EXPECT_EQ(got, zeros);

  // Noise does not shrink: stored as it is, B bytes per block.
  bytes noise(4 * 4096);
  uint32_t x = 7;
  // Each byte is the top byte of a linear congruential step, which leaves nothing for LZMA to
  // shrink.
  for (uint8_t& b : noise) b = uint8_t((x = x * 1103515245u + 12345u) >> 24);
  const auto stored = write_container(settings(4096, ciso::compress_lzma, ciso::hash_none), noise);
  // All four blocks are kept at the full 4096 bytes, so the reader must accept stored blocks
  // inside an LZMA container.
  EXPECT_EQ(stored[0].size(), 96u + 4 * 4096 + 32 + 192);
  reader_ref r2;
  ASSERT_EQ(open_memory(stored[0], &r2), 0u);
  ASSERT_EQ(r2->read(0, got.data(), noise.size()), 0u);
  EXPECT_EQ(bytes(got.begin(), got.begin() + noise.size()), noise);
}

TEST(RoundTripDetails, OutputDependsOnlyOnInputAndSettings) {
  const bytes media = make_media(100000, 5);
  CisoWriterSettings one = settings(4096, ciso::compress_lzma, ciso::hash_sha256);
  one.threads = 1;
  CisoWriterSettings four = one;
  four.threads = 4;
  // The number of worker threads must not change the order or the content of the output, byte for
  // byte.
  EXPECT_EQ(write_container(one, media), write_container(four, media));
}

TEST(RoundTripDetails, WriterRefusesWhatNoContainerCanHold) {
  uint32_t err = 0;
  // The result is ignored and only err is checked. On failure write_container returns no parts.
  for (uint32_t block : {2016u, (4u << 20) + 32, 2050u}) {
    write_container(settings(block, ciso::compress_lzma, ciso::hash_none), make_media(100), {}, &err);
    EXPECT_EQ(err, werr::invalid_parameter) << block;
  }
  // Compression method 2 is unknown, so the writer refuses it just as the reader does.
  write_container(settings(2048, 2, ciso::hash_none), make_media(100), {}, &err);
  EXPECT_EQ(err, werr::invalid_parameter);
  // A 512-byte part size is refused, while 1024 is accepted in plain_parts.
  write_container(settings(2048, ciso::compress_lzma, ciso::hash_none, nullptr, 512), make_media(100), {}, &err);
  EXPECT_EQ(err, werr::invalid_parameter);
  write_container(settings(2048, ciso::compress_lzma, ciso::hash_none), {}, {}, &err);
  EXPECT_EQ(err, werr::invalid_parameter);  // an empty media has no block count
  write_container(settings(2048, ciso::compress_lzma, ciso::hash_none), make_media(100), {{0, {}}}, &err);
  EXPECT_EQ(err, werr::invalid_parameter);  // an empty patch would end the records
}

}  // namespace
