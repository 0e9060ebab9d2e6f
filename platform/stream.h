// Stream I/O on any handle kind (disk file, pipe, character device,
// console) with a minimum and a maximum, an optional timeout and an
// optional cancel pin.
//
// Reads go on until the maximum has been read or a read comes back short,
// empty or once the minimum is reached. The end of the data (a closed pipe,
// the end of a file) is not an error once the minimum has been read;
// before it the call returns 109 (end of stream: pipes, sockets and
// connections), 38 (end of file) or 39. A timeout is 121, a fired cancel pin
// 995. A read into a buffer the system cannot write to is 998. The bytes
// moved so far are always counted in *done, also on errors. Timeouts above
// 2147483646 ms are infinite. A console line read that a timeout or the pin
// ends gives what was typed so far, without a line end.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

class pin_i;

// The I/O mode byte: how a handle is read and written. The low three bits
// hold the kind, bits 4 to 6 the method. Zero means "not known yet": the
// first operation computes it from the handle and stores it.
namespace io_mode {
constexpr uint8_t kind_mask = 0x07;
constexpr uint8_t console = 1;
constexpr uint8_t disk = 2;
constexpr uint8_t pipe = 3;  // pipes, sockets and character devices
constexpr uint8_t other = 4;
constexpr uint8_t method_mask = 0x70;
constexpr uint8_t plain = 0x10;          // blocking calls that nothing interrupts
constexpr uint8_t console_input = 0x20;  // a line read, ended by typing Enter
constexpr uint8_t synchronous = 0x30;    // blocking calls cancelled from outside
constexpr uint8_t overlapped = 0x40;     // asynchronous calls, cancelled directly
}  // namespace io_mode

// The mode of a handle.
uint8_t stream_mode(os_handle_t h);

// mode may be null (computed for this call) or point at a mode byte that is
// computed on first use; cancel may be null.
uint32_t stream_read(os_handle_t h, uint8_t* mode, pin_i* cancel, uint32_t timeout_ms, void* buffer,
                     size_t min, size_t max, size_t* done);
// Writes the whole length unless an error occurs.
uint32_t stream_write(os_handle_t h, uint8_t* mode, pin_i* cancel, uint32_t timeout_ms,
                      const void* data, size_t length, size_t* done);

// The same operations without waiting; done(arg, error, count) runs when
// they end, on the alarm thread for handles whose calls complete on their
// own (overlapped handles on Windows) and otherwise on a thread of the
// operation's own, which runs the blocking form (the other Windows methods
// and every POSIX descriptor). done must not block: on the alarm thread it
// would hold up every timeout of the process. The buffer and the cancel pin
// must stay valid until done has run. Process exit cancels them. Errors:
// 0 (done will run), 14 (no memory or no thread), 995 (process exit has
// begun); done does not run on an error.
using stream_done_fn = void (*)(void* arg, uint32_t err, size_t count);
uint32_t stream_read_async(os_handle_t h, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                           void* arg, void* buffer, size_t min, size_t max);
uint32_t stream_write_async(os_handle_t h, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                            void* arg, const void* data, size_t length);

// Moves the file position to the end; *size receives it.
uint32_t stream_seek_end(os_handle_t h, uint64_t* size);
