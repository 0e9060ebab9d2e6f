// Unicode simple case folding: the one-to-one foldings that keep a string's
// length, used by the case-insensitive comparisons.
#pragma once
#include <cstdint>

// The folded form of cp; a code point without a folding (including values
// that are no code point at all) folds to itself.
uint32_t casefold(uint32_t cp);
