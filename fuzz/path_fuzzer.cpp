// Path parsing, normalisation, making absolute and native names on arbitrary
// text. Beyond not crashing, a normalised path must parse with the same root,
// normalise to itself, and carry no doubled or trailing separator after its
// root; an absolute path made from it must be absolute.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "platform/path.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

// The part of a normalised path after its root and the root's separator.
const char* after_root(const char* path, const parsed_path_t& info) {
  const char* rest = path + info.root_len;
  return *rest == '\\' ? rest + 1 : rest;
}

void check_normal_form(malloc_i* mp, const char* path, const parsed_path_t& in) {
  char* norm = nullptr;
  check(path_normalize(mp, path, &norm) == werr::ok);
  parsed_path_t out;
  check(path_parse(norm, &out) == werr::ok);
  check(out.root == in.root && out.absolute == in.absolute);
  char* again = nullptr;
  check(path_normalize(mp, norm, &again) == werr::ok && std::strcmp(norm, again) == 0);
  const std::string rest = after_root(norm, out);
  check(rest.find("\\\\") == std::string::npos && rest.find('/') == std::string::npos);
  check(rest.empty() || rest.back() != '\\');
}

char* drive_dir(void*, malloc_i* mp, char drive) {
  return drive == 'D' ? path_join(mp, "D:\\d", "sub") : nullptr;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  const char* path = text.c_str();
  kv_mp_c pool;
  parsed_path_t info;
  if (path_parse(path, &info) != werr::ok) {
    char* out = nullptr;
    check(path_normalize(&pool, path, &out) == werr::invalid_name && !out);
    return 0;
  }
  check(info.root_len <= info.dir_len && info.dir_len <= info.ext_pos &&
        info.ext_pos <= info.length);
  check_normal_form(&pool, path, info);

  const path_context_t ctx{"C:\\cwd\\x", drive_dir, nullptr};
  char* absolute = nullptr;
  check(path_make_absolute(&pool, &ctx, "base\\..\\b", path, &absolute) == werr::ok);
  parsed_path_t abs_info;
  check(path_parse(absolute, &abs_info) == werr::ok && abs_info.absolute);
  check_normal_form(&pool, absolute, abs_info);

  native_name_t name;
  const uint32_t err = path_native_name(&pool, &ctx, path, &name);
  check(err == werr::ok || (err == werr::invalid_name && text.size() * 2 > kMaxNativeNameUnits));
  if (!err) check(name.nt()[0] == u'\\' && name.nt_units <= kMaxNativeNameUnits);
  check(path_join(&pool, absolute, path) != nullptr);
  return 0;
}
