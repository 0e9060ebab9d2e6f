// Named pipes used like stream sockets: a listener that accepts any number
// of connections on one name, clients that connect by name, a one-byte
// signal, and anonymous pipe pairs. Connections are read and written
// through platform/stream.h.
//
// A name is taken relative to "\\.\pipe": "splash-1" and "\\.\pipe\splash-1"
// name the same pipe. On POSIX a pipe is a Unix-domain stream socket in a
// private per-user directory.
#pragma once
#include <cstdint>

#include "platform/handle.h"
#include "platform/pipe_security.h"  // listen_flag

class pin_i;

// Receives the listener's connections.
class socket_connect_i {
 public:
  virtual void add_ref() = 0;
  virtual void release() = 0;
  // Runs on the listener's thread. stop is the listener's stop pin; both
  // addresses are "localhost". The handler may take *pipe (leaving
  // kInvalidHandle behind); whatever it leaves is closed.
  virtual void connected(pin_i* stop, const char* local, const char* remote, os_handle_t* pipe) = 0;

 protected:
  ~socket_connect_i() = default;
};

class socket_listen_i {
 public:
  // The listener goes once its accept thread has ended too.
  virtual void release() = 0;
  // Fires the stop pin: the accept thread wakes at once, releases the
  // handler and ends.
  virtual void stop() = 0;

 protected:
  ~socket_listen_i() = default;
};

// Listens on name with the flags of listen_flag (the creating user, or
// Everyone too, may connect; other machines never). The handler gains a
// reference. The pipe must not exist yet. Errors: 0, 87 (empty name), 123,
// 14, 5 (the name is taken), the system's.
uint32_t pipe_listen(socket_connect_i* handler, uint32_t flags, const char* name,
                     socket_listen_i** out);

// Connects to the pipe name, waiting while its listener is busy. The handle
// is asynchronous (io_mode::overlapped). Errors: 0, 87 (empty name), 2 (no
// such pipe), 123, the system's.
uint32_t pipe_connect(const char* name, os_handle_t* out);

// Connects to name and writes the one byte. Errors: 0, the connection's or
// the write's, 121 (timeout), 1223 (cancel fired).
uint32_t pipe_signal(pin_i* cancel, uint32_t timeout_ms, const char* name, uint8_t byte);

// A pipe made of two connected ends under a unique name. The server end
// reads (and writes too when duplex); the client end writes (and reads
// when duplex). With overlapped both ends are asynchronous handles.
uint32_t pipe_pair(bool duplex, bool overlapped, os_handle_t* server, os_handle_t* client);
