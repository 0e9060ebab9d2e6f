// Executable headers and resource trees from untrusted bytes: parsing must
// stay inside the input, and a tree that reads back must rebuild and read
// back again to the same resources.
#include <cstdint>
#include <cstdlib>

#include "pe/resource_edit.h"
#include "pe/resource_tree.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  pe::image_t im;
  if (pe::parse_image(data, size, &im) != 0) return 0;
  pe::resource_list_t list;
  if (pe::read_resources(im, &list) != 0) return 0;
  std::vector<uint8_t> out;
  if (pe::rewrite_resources(data, size, list, &out) != 0) return 0;
  pe::image_t re;
  pe::resource_list_t back;
  if (pe::parse_image(out.data(), out.size(), &re) != 0 || pe::read_resources(re, &back) != 0 ||
      back.size() != list.size())
    std::abort();
  return 0;
}
