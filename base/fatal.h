// The last resort for faults that cannot be reported: writes
// "FATAL: <file>:<line> <message>" (at most 200 bytes; the source path from
// its last slash or backslash on) to standard output and ends the process
// at once.
#pragma once

[[noreturn]] void fatal_error(const char* source, int line, const char* message);
