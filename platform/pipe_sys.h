// What the pipe layer asks of the system, and the name rule it shares.
// Each backend folder implements the system part in its pipe files.
#pragma once
#include <cstdint>

#include "base/pool.h"
#include "platform/pipe.h"

// The full pipe path of name: a bare name goes under "\\.\pipe".
// Errors: 0, 87 (empty name), 123, 14.
uint32_t pipe_full_name(malloc_i* mp, const char* name, char** out);

// The listening side of a listener, made by the backend.
struct pipe_server_t;
// Creates the first listening instance of full_name.
uint32_t pipe_sys_listen(const char* full_name, uint32_t flags, pipe_server_t** out);
// Hands each connection to handler until stop fires or an error ends the
// loop; runs on the listener's thread.
void pipe_sys_accept_loop(pipe_server_t* server, pin_i* stop, socket_connect_i* handler);
void pipe_sys_close(pipe_server_t* server);
