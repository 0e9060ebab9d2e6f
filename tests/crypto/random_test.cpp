// The process random source: argument rules and that it fills what it is asked.
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "crypto/random.h"
#include "tests/crypto/hex.h"

namespace {

TEST(Random, ArgumentRules) {
  EXPECT_EQ(random_bytes(nullptr, 0), 0u);
  EXPECT_EQ(random_bytes(nullptr, 1), 87u);
}

TEST(Random, FillsEveryByteAndDiffersBetweenDraws) {
  // 4096 bytes with every position checked across draws: a byte the source
  // forgot to write stays at its marker in all of them.
  std::vector<uint8_t> marks(4096, 0);
  std::set<std::string> draws;
  for (int round = 0; round < 8; ++round) {
    std::vector<uint8_t> buf(4096, 0xA5);
    ASSERT_EQ(random_bytes(buf.data(), buf.size()), 0u);
    for (size_t i = 0; i < buf.size(); ++i) marks[i] |= buf[i] != 0xA5;
    draws.insert(hex(buf.data(), 32));
  }
  for (size_t i = 0; i < marks.size(); ++i) ASSERT_TRUE(marks[i]) << "byte " << i << " never written";
  EXPECT_EQ(draws.size(), 8u);
}

}  // namespace
