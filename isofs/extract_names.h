// Which names from a medium extraction may use as path components.
#pragma once

// True when name is one plain component wherever we write: not empty, not
// made only of dots (path normalisation reads "..." as two levels up), and
// free of "\" and "/" (separators) and ":" (a drive or a stream name). A
// NUL ends the name before it reaches this test.
bool extract_name_is_plain(const char* name);
