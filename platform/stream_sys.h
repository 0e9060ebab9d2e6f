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

// One call issued without waiting, embedded in the operation that issues
// it. done runs on the issuing thread, during one of its later alertable
// waits, once the call has ended; the record must stay put until then.
struct stream_sys_call_t {
  void (*done)(stream_sys_call_t* call, uint32_t err, size_t count) = nullptr;
  alignas(8) unsigned char system[32]{};  // the system's record of the call in flight
};

// Whether handles of mode can have their calls issued without waiting.
bool stream_sys_completes(uint8_t mode);
// Issues one read or write of at most size bytes. 0: call->done will run;
// otherwise the call failed at once and done will not run.
uint32_t stream_sys_issue(os_handle_t h, bool write, void* buffer, size_t size,
                          stream_sys_call_t* call);
// Cancels the call in flight, if any, from any thread; done then reports 995.
void stream_sys_cancel(os_handle_t h, stream_sys_call_t* call);
