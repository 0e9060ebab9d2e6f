// NT object names for the native file calls. The name is built in UTF-8 with
// "\\=" in front and converted once; the NT name starts after those three
// units.
#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "platform/path.h"

namespace {

// Splits an absolute, normalised path into the NT prefix that replaces its
// start and the rest that follows unchanged.
uint32_t nt_parts(const char* path, const char** prefix, const char** rest) {
  parsed_path_t info;
  if (path_parse(path, &info)) return werr::invalid_name;
  *prefix = "";
  *rest = path;
  switch (info.root) {
    case path_root::drive:
      *prefix = "\\??\\";
      return werr::ok;
    case path_root::network:
      // Device "\\.\" and verbatim "\\?\" paths name DOS devices directly.
      if ((path[2] == '.' || path[2] == '?') && path[3] == '\\') {
        *prefix = "\\??\\";
        *rest = path + 4;
      } else {
        *prefix = "\\??\\UNC\\";
        *rest = path + 2;
      }
      return werr::ok;
    case path_root::native:
      *rest = path + 3;
      return werr::ok;
    case path_root::rooted:
      return werr::ok;
    case path_root::none:
      break;
  }
  return werr::invalid_name;
}

}  // namespace

uint32_t path_native_name(malloc_i* mp, const path_context_t* ctx, const char* path,
                          native_name_t* out) {
  *out = native_name_t{};
  char* absolute;
  uint32_t err = path_make_absolute(mp, ctx, nullptr, path, &absolute);
  if (err) return err;
  const char *prefix, *rest;
  err = nt_parts(absolute, &prefix, &rest);
  if (err) return err;
  const size_t prefix_len = str_len(prefix), rest_len = str_len(rest);
  auto* narrow = static_cast<char*>(mp->alloc(3 + prefix_len + rest_len + 1));
  if (!narrow) return werr::out_of_memory;
  std::memcpy(narrow, "\\\\=", 3);
  std::memcpy(narrow + 3, prefix, prefix_len);
  std::memcpy(narrow + 3 + prefix_len, rest, rest_len);
  char16_t* text = mp_narrow_to_wide(mp, narrow);
  if (!text) return werr::out_of_memory;
  const size_t units = wstr_len(text) - 3;
  if (units > kMaxNativeNameUnits) return werr::invalid_name;
  out->text = text;
  out->nt_units = units;
  return werr::ok;
}
