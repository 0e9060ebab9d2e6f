// What each backend supplies to the identity strings, and the SID text
// formatting the Windows backend uses.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "platform/identity.h"

// The system's value for the executable path, current directory, session,
// user or computer name, UTF-8, or null when it cannot be obtained. The
// derived values (executable directory and name) are not asked for.
char* identity_source(malloc_i* mp, identity_id id);

// What each backend reads from the system for it, each null when the
// system cannot tell. The user comes from user_sid_text (identity.h).
char* sys_executable_path(malloc_i* mp);
char* sys_current_directory(malloc_i* mp);
char* sys_session_text(malloc_i* mp);
char* sys_computer_name(malloc_i* mp);

// "S-<revision>-<authority>-<sub>-<sub>...": the authority in decimal when
// its top two bytes are zero, else as twelve hexadecimal digits after "0x";
// null when the text would exceed 300 characters.
char* mp_sid_text(malloc_i* mp, uint8_t revision, const uint8_t authority[6],
                  const uint32_t* sub_authorities, size_t count);
