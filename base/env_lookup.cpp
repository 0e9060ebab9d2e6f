// Looking up a variable in a "name=value" array. Names compare with Unicode
// case folding; the name ends at the first "=" after its first unit, so the
// per-drive entries such as "=C:=C:\dir" have the name "=C:".
#include "base/str.h"
#include "base/str_units.h"

namespace {

template <class Unit>
const Unit* env_lookup(const Unit* const* env, const Unit* name) {
  if (!env) return nullptr;
  for (; *env; ++env) {
    const Unit* entry = *env;
    if (!entry[0]) continue;
    size_t eq = 1;
    while (entry[eq] && entry[eq] != '=') ++eq;
    if (entry[eq] && str_units::compare(entry, eq, name, SIZE_MAX, casefold) == 0) return entry + eq + 1;
  }
  return nullptr;
}

}  // namespace

const char* str_env_lookup(const char* const* env, const char* name) { return env_lookup(env, name); }
const char16_t* wstr_env_lookup(const char16_t* const* env, const char16_t* name) { return env_lookup(env, name); }
