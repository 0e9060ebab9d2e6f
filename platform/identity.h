// Values that are the same for the whole process, computed on first use,
// published once and kept until exit. When a value cannot be obtained a
// fixed default stands in.
#pragma once
#include <cstdint>

#include "base/pool.h"

enum class identity_id {
  executable_path,  // default "\_"
  executable_dir,   // without the last component; a separator stays only at a root; default "\"
  executable_name,  // last component without its extension; default "_"
  current_dir,      // as it was on first use; default "\"
  session,          // the session number as "%u"; default "0"
  user,             // the user's SID text (the user id on POSIX); default "?"
  computer_name,    // default "."
};

// UTF-8 and UTF-16 forms of the same value.
const char* identity(identity_id id);
const char16_t* identity_wide(identity_id id);

// The TEMP variable of the process environment (name matched without
// regard to case), or null when it is not set.
char* mp_temp_directory(malloc_i* mp);

// The SID text of the token user: "S-1-5-21-..." (the thread's token when
// thread_token is set and the thread has one, else the process's). On
// POSIX, which has no SIDs, the real user id as a decimal number.
// Errors: 0, 14, the system's.
uint32_t user_sid_text(malloc_i* mp, bool thread_token, char** out);
