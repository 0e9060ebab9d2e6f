// The sorted environment array. Strings and arrays live on the caller's
// pool; replaced strings and outgrown arrays simply stay there.
#include "platform/environment.h"

#include <cstring>

#include "base/str.h"

namespace {

// Takes the name through the first '=' after the first character, counting the '='. "=C:=x" gives
// 4, a string with no such '=' gives its whole length, and "" gives 0.
size_t name_len(const char* s) {
  const char* eq = s[0] ? str_find_char(s + 1, '=') : nullptr;
  return eq ? static_cast<size_t>(eq - s) + 1 : str_len(s);
}

unsigned char fold(char c) {
  const auto u = static_cast<unsigned char>(c);
  return u >= 'a' && u <= 'z' ? static_cast<unsigned char>(u - 32) : u;
}

// Folded bytes are compared over the shorter name, then the shorter name sorts first.
int compare_names(const char* a, const char* b) {
  const size_t la = name_len(a), lb = name_len(b);
  for (size_t i = 0; i < la && i < lb; ++i)
    if (fold(a[i]) != fold(b[i])) return fold(a[i]) < fold(b[i]) ? -1 : 1;
  return la < lb ? -1 : la > lb ? 1 : 0;
}

bool grow(malloc_i* mp, env_array_t* env) {
  // Grows by half plus five slots: a count of 0 gives 5 slots and a count of 10 gives 20.
  const size_t capacity = env->count + env->count / 2 + 5;
  auto* items = static_cast<char**>(mp->alloc(capacity * sizeof(char*)));
  if (!items) return false;
  // count + 1 also copies the terminator.
  if (env->items) std::memcpy(items, env->items, (env->count + 1) * sizeof(char*));
  env->items = items;
  env->capacity = capacity;
  return true;
}

char* form(malloc_i* mp, const char* name, const char* value) {
  const bool has_eq = str_find_char(name + 1, '=') != nullptr;
  const size_t nl = str_len(name), vl = str_len(value);
  auto* s = static_cast<char*>(mp->alloc(nl + 1 + vl + 1));
  if (!s) return nullptr;
  std::memcpy(s, name, nl);
  if (!has_eq) s[nl] = '=';
  std::memcpy(s + nl + (has_eq ? 0 : 1), value ? value : "", vl);
  return s;
}

void merge(malloc_i* mp, env_array_t* env, char* s) {
  // True when nothing follows the name's '=', as in "A=".
  const bool empty_value = s[name_len(s)] == 0;
  size_t i = 0;
  int cmp = 1;
  while (i < env->count && (cmp = compare_names(env->items[i], s)) < 0) ++i;
  char** at = env->items + i;
  const size_t tail = env->count - i + 1;  // entries from i on, and the terminator
  if (i < env->count && cmp == 0) {
    if (!empty_value) {
      *at = s;
      return;
    }
    // Moves the later entries and the terminator down over the removed one.
    std::memmove(at, at + 1, (tail - 1) * sizeof(char*));
    --env->count;
    return;
  }
  if (empty_value) return;
  // After the insert, count + 2 slots are needed: capacity 5 holds 4 entries and the terminator.
  if (env->count + 1 >= env->capacity && !grow(mp, env)) return;
  // grow may have replaced items.
  at = env->items + i;
  std::memmove(at + 1, at, tail * sizeof(char*));
  *at = s;
  ++env->count;
}

}  // namespace

void env_assign(malloc_i* mp, env_array_t* env, const char* const* strings) {
  env->count = 0;
  if (env->items)
    env->items[0] = nullptr;
  else if (!grow(mp, env))
    return;
  for (size_t i = 0; strings && strings[i]; ++i) env_set(mp, env, strings[i], nullptr);
}

void env_set(malloc_i* mp, env_array_t* env, const char* name, const char* value) {
  if (str_len(name) == 0) return;
  char* s = form(mp, name, value);
  if (s) merge(mp, env, s);
}
