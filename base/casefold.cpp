// Folding looks in a direct byte table for code points below 2048 (nearly all
// foldings there are a small distance away) and otherwise binary-searches a
// sorted pair table: 16-bit pairs for the BMP, 32-bit pairs above it.
#include "base/casefold.h"

#include <algorithm>
#include <cstddef>
#include <iterator>

namespace {

#include "base/casefold_table.inc"

template <class Unit, size_t N>
uint32_t search_pairs(const Unit (&pairs)[N][2], uint32_t cp) {
  const auto* end = pairs + N;
  const auto* it =
      std::lower_bound(pairs, end, cp, [](const Unit(&pair)[2], uint32_t key) { return pair[0] < key; });
  return it != end && (*it)[0] == cp ? (*it)[1] : cp;
}

}  // namespace

uint32_t casefold(uint32_t cp) {
  if (cp < std::size(kFoldDirect) && kFoldDirect[cp] != kFoldInPairs)
    return uint32_t(int32_t(cp) + kFoldDirect[cp] - kFoldBias);
  if (cp <= 0xFFFF) return search_pairs(kFoldPairs16, cp);
  return search_pairs(kFoldPairs32, cp);
}
