// Giving an executable a new resource tree: the tree goes into a new last
// section and the resource directory points at it; whatever followed the
// section data (a symbol table, an old certificate table, a payload) is
// dropped, so the result can be signed and a payload appended afresh.
#pragma once
#include <cstdint>
#include <vector>

#include "pe/resource_tree.h"

namespace pe {

// Errors: 11 when the image is malformed or has no room for one more
// section header.
uint32_t rewrite_resources(const uint8_t* data, size_t size, const resource_list_t& list,
                           std::vector<uint8_t>* out);

}  // namespace pe
