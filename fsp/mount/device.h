// The kernel extension's devices as the system offers them: opening a
// device object by name and sending it control requests. The Windows
// backend uses the native open and NtDeviceIoControlFile; on POSIX, where no
// extension exists, a device is a node under /dev.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

// Opens the kernel device \Device\<name> for reading and writing, as an
// asynchronous handle so that a second request (a cancellation) can be sent
// while one is pending. On failure *out is invalid.
// Errors: 0, 14, 123, the system's (2 when no such device exists).
uint32_t zrl_device_open(const char* name, os_handle_t* out);

// Sends one device control and waits for it to finish; a request the
// system asks to repeat is repeated. in and out may be null with a zero
// size. *returned (may be null) receives the bytes written to out.
// Errors: 0, 87 (a buffer larger than a request can carry), the system's.
uint32_t zrl_device_control(os_handle_t h, uint32_t code, const void* in, size_t in_size,
                            void* out, size_t out_size, size_t* returned);
