// Joining an argument vector into one command line for a new process.
#pragma once
#include "base/pool.h"

// Joins the null-terminated argument vector argv with single spaces so that
// the child's usual command-line parser gets the same arguments back. The
// program (argument 0) is always quoted; another argument is quoted when it
// is empty or holds a space or a tab. A double quote becomes 2n+1 backslashes
// and the quote, n being the backslashes directly in front of it (those are
// doubled); the backslashes that end a quoted argument are doubled before the
// closing quote; other backslashes are copied. An empty vector gives "".
// Null when the allocation fails.
char* mp_quote_command_line(malloc_i* mp, const char* const* argv);
