// What the process launcher asks of the system. Each backend folder
// implements these in its launcher files; only the launcher calls them.
#pragma once
#include <cstdint>

#include "base/pool.h"
#include "platform/handle.h"

class pin_i;

struct spawn_request_t {
  const char* const* argv = nullptr;  // argv[0] is the found program
  const char* command_line = nullptr;  // argv quoted and joined
  const char* const* env = nullptr;    // sorted "name=value" strings; null: inherited
  const char* working_dir = nullptr;   // absolute, or null: inherited
  const char* domain = nullptr;        // logon; user null: none
  const char* user = nullptr;
  const char* password = nullptr;
  bool no_window = false;
  bool detached = false;
  // Input, output, error; each may be invalid. The backend may replace a
  // slot by another handle; the caller closes whatever the slots hold.
  os_handle_t* std_slots = nullptr;
};

struct spawned_t {
  os_handle_t process = kInvalidHandle;
  uint32_t id = 0;
};

// Errors: 0, 14, 50 (logon without a system logon), the system's.
uint32_t launcher_spawn(const spawn_request_t* req, spawned_t* out);

// A duplicate that no child inherits.
uint32_t launcher_duplicate(os_handle_t h, os_handle_t* out);
// ended: the process's end has been seen through launcher_wait.
void launcher_close_process(os_handle_t process, bool ended);
void launcher_terminate(os_handle_t process);
// True when the process has ended; *exit_code then holds its code. A fired
// cancel pin makes the next check the last, without waiting.
bool launcher_wait(os_handle_t process, pin_i* cancel, uint32_t timeout_ms, uint32_t* exit_code);

// The process environment as "name=value" strings, null-terminated; null
// when it cannot be read.
char** launcher_read_environment(malloc_i* mp);
// This computer's name, or null.
char* launcher_computer_name(malloc_i* mp);

// How the program search runs here: the PATH list separator and whether
// the executable-extension rules apply.
extern const char kPathListSeparator;
extern const bool kExtensionRules;
