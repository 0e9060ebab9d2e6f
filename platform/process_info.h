// Facts about the running process that portable code asks the system for.
#pragma once
#include <cstddef>

#include "base/pool.h"
#include "platform/handle.h"

// Full path of the running executable, UTF-8, or null.
char* mp_own_executable_path(malloc_i* mp);
// Value of an environment variable, UTF-8, or null when it is not set.
char* mp_environment_variable(malloc_i* mp, const char* name);
// True when the user runs with administrator rights.
bool user_is_administrator();

enum class std_stream { input, output, error };
os_handle_t std_handle(std_stream which);
// Writes all bytes to a standard stream; errors are ignored (trace output).
void write_std(std_stream which, const void* data, size_t size);
