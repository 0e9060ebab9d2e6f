// The block cache: failed blocks keep their error while cached, the least
// recently used of six blocks makes room, and damaged SHA-256 containers
// never hand out wrong media bytes.
#include <gtest/gtest.h>

#include "container/format.h"
#include "fixture.h"

using namespace fixture;

namespace {

// Counts the reads that reach the part files.
class CountingFiles : public MemoryFiles {
 public:
  int reads = 0;
  uint32_t open(const char* path, CisoSource** out) override {
    CisoSource* inner;
    if (const uint32_t err = MemoryFiles::open(path, &inner)) return err;
    *out = new Counting(inner, &reads);
    return 0;
  }

 private:
  class Counting final : public CisoSource {
   public:
    Counting(CisoSource* inner, int* reads) : inner_(inner), reads_(reads) {}
    void release() override {
      inner_->release();
      delete this;
    }
    uint32_t size(uint64_t* out) override { return inner_->size(out); }
    uint32_t read_at(uint64_t offset, void* buf, size_t len, size_t* done) override {
      ++*reads_;
      return inner_->read_at(offset, buf, len, done);
    }

   private:
    CisoSource* inner_;
    int* reads_;
  };
};

constexpr uint32_t kBlock = 2048;

TEST(BlockCache, AFailedBlockKeepsItsErrorWhileCached) {
  const bytes media = make_media(8 * kBlock, 6);
  bytes c = write_container(settings(kBlock, ciso::compress_none, ciso::hash_sha256), media)[0];
  c[96 + 2 * kBlock + 5] ^= 0x40;  // block 2's stored bytes
  CountingFiles files;
  files.add("c", c);
  reader_ref r;
  ASSERT_EQ(open_files(&files, "c", &r), 0u);
  const int before = files.reads;
  EXPECT_EQ(r->read(2 * kBlock, nullptr, 10), werr::bad_format);
  EXPECT_EQ(files.reads, before + 1);
  uint8_t buf[16];
  EXPECT_EQ(r->read(2 * kBlock + 100, buf, sizeof buf), werr::bad_format);
  EXPECT_EQ(files.reads, before + 1);  // answered from the cache
  // A read across the bad block fails; its neighbours are fine.
  bytes wide(3 * kBlock);
  EXPECT_EQ(r->read(kBlock, wide.data(), wide.size()), werr::bad_format);
  ASSERT_EQ(r->read(3 * kBlock, wide.data(), kBlock), 0u);
  EXPECT_TRUE(std::equal(wide.begin(), wide.begin() + kBlock, media.begin() + 3 * kBlock));
}

TEST(BlockCache, SevenBlocksEvictTheLeastRecentlyUsed) {
  const bytes media = make_media(8 * kBlock, 7);
  CountingFiles files;
  files.add("c", write_container(settings(kBlock, ciso::compress_lzma, ciso::hash_crc32), media)[0]);
  reader_ref r;
  ASSERT_EQ(open_files(&files, "c", &r), 0u);
  uint8_t b;
  auto loads = [&](std::initializer_list<int> blocks) {
    const int before = files.reads;
    for (int k : blocks) EXPECT_EQ(r->read(uint64_t(k) * kBlock + 1, &b, 1), 0u);
    return files.reads - before;
  };
  EXPECT_EQ(loads({0, 1, 2, 3, 4, 5, 6}), 7);  // block 6 took block 0's node
  EXPECT_EQ(loads({1, 2, 3, 4, 5, 6}), 0);     // the other six stay
  EXPECT_EQ(loads({0}), 1);                    // and evicts block 1, the least recently used
  EXPECT_EQ(loads({2, 3, 4, 5, 6, 0}), 0);
  EXPECT_EQ(loads({1}), 1);
  // Repeated passes over seven blocks find none of them cached.
  EXPECT_EQ(loads({0, 1, 2, 3, 4, 5, 6}), 5);  // 0 and 1 were still there
  EXPECT_EQ(loads({0, 1, 2, 3, 4, 5, 6}), 7);
  EXPECT_EQ(loads({0, 1, 2, 3, 4, 5, 6}), 7);
}

TEST(BlockCache, CheckedBlocksDecompressWhenRead) {
  const bytes media = make_media(4 * kBlock, 8);
  const bytes c = write_container(settings(kBlock, ciso::compress_deflate, ciso::hash_sha256), media)[0];
  reader_ref r;
  ASSERT_EQ(open_memory(c, &r), 0u);
  ASSERT_EQ(r->read(0, nullptr, media.size()), 0u);  // checks, keeps stored bytes only
  bytes got(media.size());
  ASSERT_EQ(r->read(0, got.data(), got.size()), 0u);
  EXPECT_EQ(got, media);
}

TEST(BlockCache, AFlippedByteNeverYieldsWrongMedia) {
  const bytes media = make_media(3 * kBlock + 100, 9);
  const std::vector<patch> patches = {{500, bytes(10, 'z')}};
  bytes expected = media;
  std::fill(expected.begin() + 500, expected.begin() + 510, 'z');
  for (uint8_t compression : {ciso::compress_lzma, ciso::compress_deflate, ciso::compress_none}) {
    const bytes good = write_container(settings(kBlock, compression, ciso::hash_sha256), media, patches)[0];
    int opened = 0;
    for (size_t at = 0; at < good.size(); ++at) {
      bytes bad = good;
      bad[at] ^= 0x01;
      reader_ref r;
      if (open_memory(bad, &r) != 0) continue;
      ++opened;
      bytes got(media.size());
      const uint32_t err = r->read(0, got.data(), got.size());
      if (err == 0) EXPECT_EQ(got, expected) << "byte " << at;
      else EXPECT_EQ(err, werr::bad_format) << "byte " << at;
    }
    // Only the reserved and unchecked bytes may change without notice.
    EXPECT_GT(opened, 0);
  }
}

}  // namespace
