// What `satchel pack` writes into the stub copy: the OPTION and FILE
// resources, from command-line flags and presets.
#pragma once
#include <string>
#include <vector>

#include "pe/resource_tree.h"

// The stub's options as packing flags: --<name with dashes> VALUE.
struct option_flag_t {
  const char* flag;
  const char* resource;  // OPTION resource name
};
extern const option_flag_t kOptionFlags[];
extern const size_t kOptionFlagCount;

// The stub's attached files as flags: --splash FILE, --support FILE.
struct file_flag_t {
  const char* flag;
  const char* resource;  // FILE resource name
};
extern const file_flag_t kFileFlags[];
extern const size_t kFileFlagCount;

struct pack_resources_t {
  std::vector<std::pair<std::string, std::string>> options;  // resource name, text
  std::vector<std::pair<std::string, std::vector<uint8_t>>> files;
};

// Sets an option, replacing an earlier value of the same option.
void set_pack_option(pack_resources_t* r, const char* resource, std::string value);
// Applies a named preset; false for an unknown name. "strix": extract only,
// and try the ARM, x64 and plain setup programs in that order.
bool apply_preset(pack_resources_t* r, const std::string& name);
// Adds the options and files to a resource list under language 1033.
void add_pack_resources(const pack_resources_t& r, pe::resource_list_t* list);
