// The resource tree of an executable: type -> name -> language -> bytes.
// Names are either numbers or upper-cased strings, as the resource compiler
// stores them; the lookup of the running module matches string names by
// upper-casing the request.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "pe/pe_image.h"

namespace pe {

struct resource_id_t {
  bool is_name = false;
  uint16_t number = 0;
  std::u16string name;  // upper case
};

struct resource_t {
  resource_id_t type;
  resource_id_t name;
  uint16_t language = 0;
  uint32_t code_page = 0;
  std::vector<uint8_t> bytes;
};

using resource_list_t = std::vector<resource_t>;

resource_id_t resource_number(uint16_t number);
// An ASCII or UTF-8 name, upper-cased in the ASCII range.
resource_id_t resource_name(const char* name);

// Reads every resource of the image's resource directory.
// Errors: 11 when the tree is malformed (bad offsets, loops, overlong).
uint32_t read_resources(const image_t& image, resource_list_t* out);
// Adds a resource, replacing any with the same type, name and language.
void set_resource(resource_list_t* list, resource_t resource);
// Lays out the tree for a section placed at section_rva: directories, then
// names, then data entries, then the data (8-byte aligned).
std::vector<uint8_t> build_resource_section(const resource_list_t& list, uint32_t section_rva);

}  // namespace pe
