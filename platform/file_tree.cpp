// Creating a directory together with its missing ancestors.
#include "platform/file_tree.h"

#include "base/errors.h"
#include "base/str.h"
#include "platform/file.h"
#include "platform/full_path.h"
#include "platform/path.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }

bool exists_at(char* path, size_t end) {
  const char saved = path[end];
  path[end] = 0;
  const bool found = file_exists(path, nullptr) == 0;
  path[end] = saved;
  return found;
}

// The end of the deepest existing ancestor: tests each prefix that ends
// before a separator, from the end towards the root. The root's end when
// none exists.
size_t deepest_existing(char* path, size_t root_end) {
  for (size_t i = str_len(path); i > root_end; --i)
    if (is_separator(path[i - 1]) && i - 1 > root_end && exists_at(path, i - 1)) return i - 1;
  return root_end;
}

}  // namespace

uint32_t create_directory_path(const char* path) {
  kv_mp_c mp;
  char* full;
  uint32_t err = path_full(&mp, nullptr, path, &full);
  if (err) return err;
  bool is_dir = false;
  if (file_exists(full, &is_dir) == 0) return is_dir ? werr::ok : werr::file_exists;
  parsed_path_t info;
  if (path_parse(full, &info)) return werr::invalid_name;
  // Each missing component in turn; a failing one leaves the rest to the
  // final create, whose result stands.
  for (size_t i = deepest_existing(full, info.root_len) + 1; full[i]; ++i) {
    if (!is_separator(full[i])) continue;
    full[i] = 0;
    err = create_directory(full);
    full[i] = '\\';
    if (err && err != werr::already_exists) break;
  }
  return create_directory(full);
}
