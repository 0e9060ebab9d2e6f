// Renaming a file or directory in place: how the tool puts finished output
// under its final name.
#pragma once
#include <cstdint>

// Renames from to to (same volume); to must not exist. Errors: the
// system's (183 or 80 when to exists), 123, 14.
uint32_t rename_entry(const char* from, const char* to);
