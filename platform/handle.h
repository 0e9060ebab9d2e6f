// Operating-system handles as portable code sees them: a Windows HANDLE or a
// POSIX file descriptor, held in a pointer-sized integer.
#pragma once
#include <cstdint>

using os_handle_t = intptr_t;
constexpr os_handle_t kInvalidHandle = -1;
