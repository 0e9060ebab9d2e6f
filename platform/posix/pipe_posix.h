// What the POSIX pipe files share: where a pipe name lives.
#pragma once
#include <sys/un.h>

#include <cstdint>

// The socket address of a full pipe name ("\\.\pipe\<rest>"): <rest> in this
// user's private pipe directory, $XDG_RUNTIME_DIR/satchel or
// /tmp/satchel-<uid>, made with mode 0700 when missing. A "%" in <rest>
// becomes "%25" and a backslash "%5C", so that every name is one entry.
// Errors: 0, 123 (not a pipe name, or too long for a socket address), 5 (the
// directory is not this user's private one), the system's.
uint32_t pipe_socket_address(const char* full_name, sockaddr_un* out);
