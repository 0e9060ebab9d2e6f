// Symbolic-link target names.
#include "platform/link_target.h"

#include <cstring>

#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "platform/path.h"

namespace {

bool is_separator(char c) { return c == '\\' || c == '/'; }
bool is_letter(char c) { return (c | 0x20) >= 'a' && (c | 0x20) <= 'z'; }

// "\mnt\d..." names drive D.
bool is_mnt_drive(const char* t) {
  return std::strncmp(t, "\\mnt\\", 5) == 0 && is_letter(t[5]) && (!t[6] || is_separator(t[6]));
}

// The target with backslashes and "\mnt\<letter>" rewritten to that drive.
// A bare drive ("/mnt/d") means its root, not the volume device that
// "\??\D:" alone would name, so it gets a separator.
char* backslashed(malloc_i* mp, const char* target) {
  char* text = mp_dup(mp, target);
  if (!text) return nullptr;
  for (char* p = text; *p; ++p)
    if (*p == '/') *p = '\\';
  if (!is_mnt_drive(text)) return text;
  const char drive = static_cast<char>(text[5] & ~0x20);
  return mp_fmt_narrow(mp, "\\??\\%c:%s", drive, text[6] ? text + 6 : "\\");
}

const char* after_prefix(const char* name, const char* prefix) {
  const size_t n = str_len(prefix);
  return std::strncmp(name, prefix, n) == 0 ? name + n : nullptr;
}

// Normalising drops the separator that ends a bare "\??\D:\"; it is put back.
char* keep_drive_root(malloc_i* mp, char* normal) {
  const size_t len = str_len(normal);
  if (!normal || !after_prefix(normal, "\\??\\") || len != 6 || normal[5] != ':') return normal;
  return mp_fmt_narrow(mp, "%s\\", normal);
}

}  // namespace

uint32_t link_target_names(malloc_i* mp, const char* target, link_target_t* out) {
  *out = link_target_t{};
  char* text = backslashed(mp, target);
  if (!text) return werr::out_of_memory;
  char* normal;
  uint32_t err = path_normalize(mp, text, &normal);
  if (err) return err;
  parsed_path_t info;
  if ((err = path_parse(normal, &info))) return err;
  if (!info.absolute) {
    out->substitute = out->print = normal;
    out->relative = true;
    return werr::ok;
  }
  native_name_t native;
  const path_context_t no_context;
  if ((err = path_native_name(mp, &no_context, normal, &native))) return err;
  char* nt = keep_drive_root(mp, mp_wide_to_narrow(mp, native.nt()));
  if (!nt) return werr::out_of_memory;
  out->substitute = nt;
  if (const char* unc = after_prefix(nt, "\\??\\UNC\\")) {
    out->print = mp_fmt_narrow(mp, "\\\\%s", unc);
  } else {
    const char* dos = after_prefix(nt, "\\??\\");
    out->print = dos ? mp_dup(mp, dos) : nt;
  }
  return out->print ? werr::ok : werr::out_of_memory;
}
