// The environment prepared for a child process: "name=value" strings kept
// sorted by name as Windows sorts an environment block. A name is everything
// up to and including the first "=" after its first character (so hidden
// names such as "=C:" work); names compare with ASCII a-z folded to A-Z and
// the "=" taking part, so "A=" sorts before "AB=".
#pragma once
#include <cstddef>

#include "base/pool.h"

struct env_array_t {
  char** items = nullptr;  // null-terminated; null until the array exists
  size_t count = 0;
  size_t capacity = 0;  // slots, the terminator included
};

// Empties the array, creating it when needed, and adds each string of the
// null-terminated strings (may be null) as env_set(string, null) would.
void env_assign(malloc_i* mp, env_array_t* env, const char* const* strings);

// Forms name, "=" (unless name holds "=" after its first character) and
// value (null adds nothing), then adds it in order, replaces the entry of
// the same name, or, when the value is empty, removes that entry. An empty
// name is ignored. When the string or a larger array cannot be allocated the
// variable is dropped; the pool has counted the failure.
void env_set(malloc_i* mp, env_array_t* env, const char* name, const char* value);
