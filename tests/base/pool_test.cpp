#include "base/pool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

// Requests too large for any heap must come back as null, not stop the
// test, under ThreadSanitizer too (ASan gets the same from the test's
// environment).
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

bool all_zero(const void* p, size_t n) {
  auto* b = static_cast<const unsigned char*>(p);
  for (size_t i = 0; i < n; ++i)
    if (b[i]) return false;
  return true;
}

TEST(Pool, SmallRequestsShareOneBlockAndAreZeroedAndAligned) {
  kv_mp_c mp;
  auto* a = static_cast<char*>(mp.alloc(5));
  auto* b = static_cast<char*>(mp.alloc(17));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(mp.block_count(), 1u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(a) % 16, 0u);
  EXPECT_EQ(b - a, 16);  // 5 rounds up to 16
  EXPECT_TRUE(all_zero(b, 17));
  EXPECT_EQ(mp.total(), 16u + 32u);
  // The first block's spare area is 2 * (0 + 16) + 256 = 288 bytes.
  EXPECT_EQ(mp.current_free(), 288u - 32u);
}

TEST(Pool, ZeroSizeRequestIsValidAndNotAFailure) {
  kv_mp_c mp;
  void* p = mp.alloc(0);
  EXPECT_NE(p, nullptr);
  EXPECT_EQ(mp.failure_count(), 0u);
  EXPECT_NE(mp.alloc(0), nullptr);
  EXPECT_EQ(mp.total(), 0u);
}

TEST(Pool, LargeRequestGetsItsOwnBlockBehindTheCurrentOne) {
  kv_mp_c mp;
  ASSERT_NE(mp.alloc(10), nullptr);
  const size_t free_before = mp.current_free();
  auto* big = static_cast<unsigned char*>(mp.alloc(70000));
  ASSERT_NE(big, nullptr);
  EXPECT_TRUE(all_zero(big, 70000));
  EXPECT_EQ(mp.block_count(), 2u);
  // The current block keeps serving small requests.
  EXPECT_EQ(mp.current_free(), free_before);
  ASSERT_NE(mp.alloc(16), nullptr);
  EXPECT_EQ(mp.current_free(), free_before - 16);
  EXPECT_EQ(mp.block_count(), 2u);
}

TEST(Pool, BlocksGrowWithTheTotalUpToTheCap) {
  kv_mp_c mp;
  for (int i = 0; i < 2000; ++i) ASSERT_NE(mp.alloc(1000), nullptr);
  // Spare areas double with the total until they reach 0x1FE00 bytes, so
  // 2000 KB of small requests need only a handful of blocks.
  EXPECT_LT(mp.block_count(), 30u);
  EXPECT_LE(mp.current_free(), 0x1FE00u);
}

TEST(Pool, FailureCountSurvivesReleaseAll) {
  kv_mp_c mp;
  EXPECT_EQ(mp.alloc(SIZE_MAX - 8), nullptr);
  EXPECT_EQ(mp.alloc(SIZE_MAX / 2), nullptr);
  EXPECT_EQ(mp.failure_count(), 2u);
  ASSERT_NE(mp.alloc(100), nullptr);
  mp.release_all();
  EXPECT_EQ(mp.block_count(), 0u);
  EXPECT_EQ(mp.total(), 0u);
  EXPECT_EQ(mp.failure_count(), 2u);
  mp.note_failure();
  EXPECT_EQ(mp.failure_count(), 3u);
  mp.release_all();  // releasing an empty pool is a no-op
}

TEST(Pool, CallerBufferServesRequestsUntilFullThenBlocks) {
  alignas(16) unsigned char buffer[100 + 1];
  kv_mp_buf_c mp(buffer + 1, 100);  // misaligned start: 15 bytes are skipped
  auto* a = static_cast<unsigned char*>(mp.alloc(30));
  auto* b = static_cast<unsigned char*>(mp.alloc(32));
  ASSERT_TRUE(a && b);
  EXPECT_EQ(a, buffer + 16);
  EXPECT_EQ(b, buffer + 48);
  EXPECT_EQ(mp.block_count(), 0u);
  auto* c = static_cast<unsigned char*>(mp.alloc(20));  // 85 usable; 96 would be used
  ASSERT_NE(c, nullptr);
  EXPECT_TRUE(c < buffer || c > buffer + sizeof buffer);
  EXPECT_EQ(mp.block_count(), 1u);
}

TEST(Pool, HeapAllocatorGivesZeroedBlocks) {
  auto* p = static_cast<unsigned char*>(heap_allocator()->alloc(64));
  ASSERT_NE(p, nullptr);
  EXPECT_TRUE(all_zero(p, 64));
  free(p);
}

}  // namespace
