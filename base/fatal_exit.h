// The platform half of fatal_error: writes the finished text to standard
// output and ends the process at once with exit code 3.
#pragma once
#include <cstddef>

[[noreturn]] void fatal_write_and_exit(const char* text, size_t len);
