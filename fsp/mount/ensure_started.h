// Making sure the kernel extension runs, keeping the control connection for
// the caller that goes on to use it.
#pragma once
#include "base/pool.h"
#include "fsp/mount/control_device.h"

class pin_i;

// The command tool that starts the extension, and where it runs.
constexpr const char* kZrlCommandTool = "C:\\Windows\\zrlcmd.exe";
constexpr const char* kZrlCommandDir = "C:\\Windows";

// "zrlshell-signal-<session>-<user SID text>.socket": the socket the
// extension's user-session part listens on.
char* zrl_signal_socket_name(malloc_i* mp);

// Connects to the control device, checks that the extension runs and
// starts it when needed; on success *out is the open connection.
// Errors: as zrl_ensure_started.
uint32_t zrl_start_and_connect(pin_i* pin, zrl_connection_t* out);
