/*
 * Checks casefold, which maps one code point to its simple case folding. It is tried first on
 * chosen code points from each range the cases are grouped by, then on every code point up to
 * U+10FFFF. The second check runs against CaseFolding.txt when the system has that file.
 */
#include "base/casefold.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <unordered_map>

namespace {

TEST(Casefold, FoldsThroughEachTable) {
  struct {
    uint32_t cp, want;
  } cases[] = {
      {'A', 'a'},          {'z', 'z'},          {'@', '@'},          {0x00C0, 0x00E0},  // direct table
      {0x0100, 0x0101},    {0x0101, 0x0101},    {0x0410, 0x0430},    {0x07FF, 0x07FF},
      {0x00B5, 0x03BC},    {0x0178, 0x00FF},    {0x017F, 's'},       {0x03F4, 0x03B8},  // direct, sent on
      {0x0800, 0x0800},    {0x10A0, 0x2D00},    {0x1E9E, 0x00DF} /* S */,    {0x212A, 'k'},     // BMP pairs
      {0x2126, 0x03C9},    {0xFF21, 0xFF41},    {0xFF3A, 0xFF5A},    {0xFFFF, 0xFFFF},
      {0x10400, 0x10428},  {0x10427, 0x1044F},  {0x1E921, 0x1E943},  {0x10428, 0x10428},  // supplementary
      {0x10FFFF, 0x10FFFF}, {0xFFFFFFFF, 0xFFFFFFFF},
      {0x0130, 0x0130},  // only a full or Turkic folding: unchanged
  };
  for (const auto& c : cases) EXPECT_EQ(casefold(c.cp), c.want) << std::hex << c.cp;
}

// Every code point against the data file the tables were made from, when the
// machine has it.
TEST(Casefold, AgreesWithTheUnicodeDataForEveryCodePoint) {
  std::ifstream data("/usr/share/unicode/CaseFolding.txt");
  if (!data) GTEST_SKIP() << "CaseFolding.txt is not installed";
  std::unordered_map<uint32_t, uint32_t> folds;
  for (std::string line; std::getline(data, line);) {
    unsigned from = 0, to = 0;
    char status = 0;
    // Only status C (common) and S (simple) lines count. F (full) and T (Turkic) foldings are left
    // out, which is why 0x0130 stays unchanged.
    if (std::sscanf(line.c_str(), "%x; %c; %x;", &from, &status, &to) == 3 && (status == 'C' || status == 'S'))
      folds[from] = to;
  }
  // Stops a missing or misparsed file from passing vacuously, since an almost empty map would make
  // nearly every code point fold to itself.
  ASSERT_GT(folds.size(), 1000u);
  int wrong = 0;
  // Gives up after ten mismatches to keep the output readable. A code point absent from the map
  // must fold to itself.
  for (uint32_t cp = 0; cp <= 0x10FFFF && wrong < 10; ++cp) {
    const auto it = folds.find(cp);
    const uint32_t want = it == folds.end() ? cp : it->second;
    if (casefold(cp) != want) {
      ++wrong;
      ADD_FAILURE() << std::hex << cp << " folds to " << casefold(cp) << ", want " << want;
    }
  }
}

}  // namespace
