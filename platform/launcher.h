// The process launcher: starts one child process and waits for it.
//
// A launcher is configured through setters (in any order, repeatedly),
// started once with an argument vector, then waited for. Configuration keeps
// a sticky error: the first failure is remembered, later setters do nothing
// and start returns it. Strings are UTF-8.
//
// The program is searched for in the executable's own directory, the
// current directory as first seen by the process, then PATH (the launcher's
// own environment's when it has one, else the process's); Windows programs
// follow the PATHEXT rules (see platform/program_search.h). Only the chosen
// standard handles reach the child; when at least one is chosen the missing
// ones are the null device.
#pragma once
#include <cstdint>

#include "platform/handle.h"

class pin_i;

class process_launcher_i {
 public:
  virtual void add_ref() = 0;
  // At zero the standard-handle slots and the process handle are closed;
  // the child is neither terminated nor waited for.
  virtual void release() = 0;
  virtual void set_no_window() = 0;
  // A detached child; wins over the no-window flag.
  virtual void set_detached() = 0;
  // Replaces the child's environment by the "name=value" strings (null
  // terminated).
  virtual void set_environment(const char* const* strings) = 0;
  // Adds, replaces or (empty value) removes one variable of the child's
  // environment, which starts as a copy of the process's.
  virtual void set_environment_variable(const char* name, const char* value) = 0;
  // The child's working directory, made absolute now; empty or null: the
  // caller's. A path that cannot be made absolute is error 87.
  virtual void set_working_directory(const char* path) = 0;
  // The handle is duplicated; null or invalid leaves the slot empty. A
  // failed duplication is the sticky error unless the handle is the
  // caller's own standard handle of that kind.
  virtual void set_std_input(os_handle_t h) = 0;
  virtual void set_std_output(os_handle_t h) = 0;
  virtual void set_std_error(os_handle_t h) = 0;
  // Runs the child as another user: "domain\user", "user@domain" or a bare
  // name (this computer). A password without a user is error 87.
  virtual void set_logon(const char* user, const char* password) = 0;
  // Starts argv[0] with the null-terminated argv. The standard-handle slots
  // are consumed. Errors: 0, 2 (empty vector or program not found; nothing
  // is created), 14, 87, 50 (logon where the system offers none), the
  // system's.
  virtual uint32_t start(const char* const* argv) = 0;
  // 0 while nothing was started.
  virtual uint32_t process_id() = 0;
  // Ends a started child with exit code 0xFFFFFFFF (on POSIX by SIGKILL).
  virtual void terminate() = 0;
  // True when the child has ended (or none was started); the exit code is
  // then stored. False when timeout_ms (above 2147483646: infinite) elapsed
  // or cancel (may be null) fired first.
  virtual bool wait(pin_i* cancel, uint32_t timeout_ms) = 0;
  // Waits without limit and returns the exit code. On POSIX a child ended
  // by a signal reads as 128 plus the signal number.
  virtual uint32_t wait_exit_code() = 0;

 protected:
  ~process_launcher_i() = default;
};

// Errors: 0, 14 (*out null).
uint32_t create_process_launcher(process_launcher_i** out);
