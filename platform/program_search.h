// Finding the program a new process runs. Directories are tried in order,
// stopping at the first accepted candidate: the executable's own directory,
// the current directory, then each entry of the path list. Empty list
// entries are skipped.
//
// The path list and the extension list come from the launcher's own
// environment when it has one (PATH and PATHEXT, a missing variable counting
// as empty); without one both start empty and the process's PATH stands in
// for an empty path list. An empty extension list falls back to the
// process's PATHEXT, then to ".com;.exe;.bat;.cmd". With extension rules, a
// name that already ends (ASCII case-insensitively) with a listed extension
// is tried as it is; any other name is tried with each extension appended in
// list order (at most 8 characters of each) and never bare.
#pragma once
#include <cstdint>

#include "base/pool.h"

struct program_search_t {
  const char* base_dir = nullptr;        // directory of the running executable; null: skipped
  const char* current_dir = nullptr;     // the current directory as first captured; null: skipped
  const char* const* own_env = nullptr;  // the launcher's environment array, or null
  const char* const* process_env = nullptr;  // the process environment snapshot
  bool extension_rules = true;               // the PATHEXT rules of Windows programs
  char list_separator = ';';                 // between the path list's entries
  // True when the candidate can be opened for reading attributes and is not
  // a directory.
  bool (*accept)(void* arg, const char* candidate) = nullptr;
  void* arg = nullptr;
};

// Finds name (an absolute name is tried once, unchanged; a relative one is
// joined to each directory) and copies the accepted candidate onto mp.
// Errors: 0, 2 (empty or unparsable name, or nothing accepted), 14.
uint32_t program_search(malloc_i* mp, const program_search_t* search, const char* name,
                        char** found);
