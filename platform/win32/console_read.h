// Console input that a pin can interrupt. A console read waits for a whole
// line and nothing cancels it, so a firing pin types Enter into the
// console's input instead; the Enter is then taken off the line again.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pin.h"
#include "base/win32/windows_min.h"

// One read of at most size bytes from console input h. When pin (may be
// null) fires, the line read so far comes back without its line end, and
// an empty one as 995. Enter typed for a pin that fires just as a real line
// arrives stays in the input: the next read then sees an empty line.
uint32_t console_read(HANDLE h, pin_i* pin, void* buffer, DWORD size, DWORD* done);

// The length of a line without its line end: one line feed, then one
// carriage return (raw input ends a line with the return alone).
size_t console_line_length(const char* line, size_t size);
