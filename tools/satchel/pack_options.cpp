/*
 * Maps packing flags to OPTION and FILE resource names, collects option texts and file bytes in a
 * pack_resources_t, and writes them into a PE resource list. set_pack_option keeps one entry per
 * option name, so whichever value is set last wins; apply_preset is built on it.
 * add_pack_resources then turns each entry into a resource through make_resource.
 */
#include "tools/satchel/pack_options.h"

const option_flag_t kOptionFlags[] = {
    {"--use-stderr", "USE_STDERR"},
    {"--require-administrator", "REQUIRE_ADMINISTRATOR"},
    {"--verify-media", "VERIFY_MEDIA"},
    {"--mount-payload", "MOUNT_PAYLOAD"},
    {"--extract-payload", "EXTRACT_PAYLOAD"},
    {"--run-exe", "RUN_EXE"},
    {"--splash-title", "SPLASH_TITLE"},
    {"--splash-time", "SPLASH_TIME"},
};
// Derived from the array's size, so a row added to kOptionFlags is counted without further change.
const size_t kOptionFlagCount = sizeof kOptionFlags / sizeof kOptionFlags[0];

const file_flag_t kFileFlags[] = {
    {"--splash", "SPLASH"},
    {"--support", "SUPPORT"},
};
const size_t kFileFlagCount = sizeof kFileFlags / sizeof kFileFlags[0];

namespace {
constexpr uint16_t kLanguage = 1033;

// The bytes are copied into the resource's own vector, so the caller's buffer need not outlive the
// returned resource.
pe::resource_t make_resource(const char* type, const std::string& name, const uint8_t* data, size_t size) {
  pe::resource_t r;
  r.type = pe::resource_name(type);
  r.name = pe::resource_name(name.c_str());
  r.language = kLanguage;
  r.bytes.assign(data, data + size);
  return r;
}
}  // namespace

// A linear search replaces the first entry with this name and returns, so a name never appears
// twice. New names are appended, keeping the order in which options were first set.
void set_pack_option(pack_resources_t* r, const char* resource, std::string value) {
  for (auto& o : r->options)
    if (o.first == resource) {
      o.second = std::move(value);
      return;
    }
  r->options.emplace_back(resource, std::move(value));
}

// An unknown name leaves r untouched. A preset's values replace earlier ones for the same options,
// and later set_pack_option calls replace the preset's.
bool apply_preset(pack_resources_t* r, const std::string& name) {
  if (name != "strix") return false;
  set_pack_option(r, "MOUNT_PAYLOAD", "false");
  set_pack_option(r, "RUN_EXE", "arm\\strix-setup.exe;x64\\strix-setup.exe;strix-setup.exe");
  return true;
}

void add_pack_resources(const pack_resources_t& r, pe::resource_list_t* list) {
  for (const auto& [name, text] : r.options) {
    // Stored with its terminating zero, as the resource compiler does.
    pe::set_resource(list, make_resource("OPTION", name, reinterpret_cast<const uint8_t*>(text.c_str()),
                                         text.size() + 1));
  }
  // FILE resources keep their exact byte count, with no terminating zero added, unlike OPTION
  // texts.
  for (const auto& [name, bytes] : r.files)
    pe::set_resource(list, make_resource("FILE", name, bytes.data(), bytes.size()));
}
