// What the stream layer asks of the system. Each backend folder implements
// this in its pipe_stream file; only platform/stream.cpp calls it.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

class pin_i;

// The largest single system call a stream operation makes.
constexpr size_t kStreamChunk = 0x1000000;

// One read (or write) of at most size bytes through the method of mode.
// When pin (may be null) fires the call is aborted where the method allows
// it, with error 995. The end of the data is one of the end codes (109, 232,
// 233, 1236, 59, 64, 38, 39) as the system reports it.
uint32_t stream_sys_transfer(os_handle_t h, uint8_t mode, pin_i* pin, bool write, void* buffer,
                             size_t size, size_t* done);
