// Windows backend of the stream layer: one ReadFile or WriteFile through
// the method of the handle's mode byte, cancelled as that method allows;
// on overlapped handles also ReadFileEx and WriteFileEx, whose completion
// routine runs on the issuing thread.
#include <new>

#include "base/errors.h"
#include "base/win32/windows_min.h"
#include "platform/stream.h"
#include "platform/stream_sys.h"
#include "platform/win32/console_read.h"
#include "platform/win32/pipe_pin_event.h"

namespace {

// Character devices are counted with pipes.
uint8_t kind_of(DWORD type) {
  if (type == FILE_TYPE_DISK) return io_mode::disk;
  if (type == FILE_TYPE_PIPE || type == FILE_TYPE_CHAR) return io_mode::pipe;
  return io_mode::other;
}

// A handle opened for synchronous I/O blocks in the system; a blocked call
// is cancelled from the thread that fires the pin.
struct sync_cancel_t {
  pin_node_t node;  // first: the callback finds the record from it
  HANDLE h = nullptr;
};

// Runs on the thread that fires the pin. A null OVERLAPPED cancels all pending I/O on the handle,
// including the blocked call on the other thread.
void cancel_sync(pin_node_t* node) {
  CancelIoEx(reinterpret_cast<sync_cancel_t*>(node)->h, nullptr);
  pin_node_done(node);
}

// With an OVERLAPPED, done is null and the byte count comes later from GetOverlappedResult.
uint32_t call(HANDLE h, bool write, void* buffer, DWORD size, DWORD* done, OVERLAPPED* ov) {
  const BOOL ok = write ? WriteFile(h, buffer, size, done, ov) : ReadFile(h, buffer, size, done, ov);
  return ok ? werr::ok : GetLastError();
}

uint32_t overlapped_io(HANDLE h, pin_i* pin, bool write, void* buffer, DWORD size, DWORD* done) {
  OVERLAPPED ov{};
  ov.hEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!ov.hEvent) return GetLastError();
  // Without a pin the event handle is null, and the wait below covers only the I/O event.
  pin_event_c cancel(pin);
  uint32_t err = call(h, write, buffer, size, nullptr, &ov);
  if (err == werr::io_pending) {
    const HANDLE both[2] = {ov.hEvent, cancel.handle()};
    // When the pin fires first, the call is cancelled. GetOverlappedResult then waits for the
    // cancellation, and the call may still finish normally if it completed first.
    if (WaitForMultipleObjects(cancel.handle() ? 2 : 1, both, FALSE, INFINITE) == WAIT_OBJECT_0 + 1)
      CancelIoEx(h, &ov);
  }
  // An immediate success also goes through GetOverlappedResult, because the byte count was not
  // taken at the call.
  if (!err || err == werr::io_pending)
    err = GetOverlappedResult(h, &ov, done, TRUE) ? werr::ok : GetLastError();
  CloseHandle(ov.hEvent);
  return err;
}

uint32_t synchronous_io(HANDLE h, pin_i* pin, bool write, void* buffer, DWORD size, DWORD* done) {
  sync_cancel_t rec;
  rec.h = h;
  const bool registered = pin && pin->register_callback(cancel_sync, &rec.node);
  // A registration that fails means the pin has already fired, so the call is aborted without any
  // I/O.
  const uint32_t err = pin && !registered ? werr::operation_aborted
                                          : call(h, write, buffer, size, done, nullptr);
  // If firing has taken the node, cancel_sync may still be running. The loop spins until the
  // node's callback field reads null, so the record on this stack is not touched after return.
  if (registered && !pin->unregister_callback(&rec.node))
    while (rec.node.callback.load(std::memory_order_acquire)) SwitchToThread();
  return err;
}

// Nothing interrupts these calls.
uint32_t plain_io(HANDLE h, pin_i* pin, bool write, void* buffer, DWORD size, DWORD* done) {
  // The pin is checked once, before the call; once the call has started, firing has no effect on
  // it.
  return pin && pin->is_fired() ? werr::operation_aborted : call(h, write, buffer, size, done, nullptr);
}

// The call record's system storage must be able to hold the OVERLAPPED placed in it by
// stream_sys_issue.
static_assert(sizeof(OVERLAPPED) <= sizeof(stream_sys_call_t::system) && alignof(OVERLAPPED) <= 8);

OVERLAPPED* overlapped_of(stream_sys_call_t* call) {
  return reinterpret_cast<OVERLAPPED*>(call->system);
}

// Runs as an APC on the issuing thread when that thread waits alertably. hEvent carries the call
// record back.
void CALLBACK call_completed(DWORD err, DWORD count, OVERLAPPED* ov) {
  auto* call = reinterpret_cast<stream_sys_call_t*>(ov->hEvent);
  call->done(call, err, count);
}

}  // namespace

uint8_t stream_mode(os_handle_t h) {
  const auto w = reinterpret_cast<HANDLE>(h);
  const DWORD type = GetFileType(w);
  // GetFileType also returns unknown for some valid handles; only an invalid-handle error makes
  // the handle plain.
  if (type == FILE_TYPE_UNKNOWN && GetLastError() == ERROR_INVALID_HANDLE) return io_mode::plain;
  DWORD console_mode, events;
  // Any console handle gets the console flag. Only input buffers answer the event-count query, so
  // only they add console_input.
  if (GetConsoleMode(w, &console_mode))
    return io_mode::console |
           (GetNumberOfConsoleInputEvents(w, &events) ? io_mode::console_input : io_mode::plain);
  IO_STATUS_BLOCK iosb;
  ULONG file_mode = 0;
  // If the file mode cannot be read, the kind is kept but the method falls back to plain calls.
  if (!NT_SUCCESS(NtQueryInformationFile(w, &iosb, &file_mode, sizeof file_mode,
                                         FileModeInformation)))
    return kind_of(type) | io_mode::plain;
  const bool sync = file_mode & (FILE_SYNCHRONOUS_IO_ALERT | FILE_SYNCHRONOUS_IO_NONALERT);
  return kind_of(type) | (sync ? io_mode::synchronous : io_mode::overlapped);
}

uint32_t stream_sys_transfer(os_handle_t h, uint8_t mode, pin_i* pin, bool write, void* buffer,
                             size_t size, size_t* done) {
  const auto w = reinterpret_cast<HANDLE>(h);
  DWORD n = 0;
  uint32_t err;
  switch (mode & io_mode::method_mask) {
    case io_mode::overlapped:
      err = overlapped_io(w, pin, write, buffer, DWORD(size), &n);
      break;
    case io_mode::synchronous:
      err = synchronous_io(w, pin, write, buffer, DWORD(size), &n);
      break;
    case io_mode::console_input:
      // Console output has no special path; only console reads go through console_read.
      err = write ? plain_io(w, pin, write, buffer, DWORD(size), &n)
                  : console_read(w, pin, buffer, DWORD(size), &n);
      break;
    default:
      err = plain_io(w, pin, write, buffer, DWORD(size), &n);
  }
  *done = n;
  // A file read at its end succeeds with nothing: that is the end of data.
  if (!err && !n && size && !write && (mode & io_mode::kind_mask) == io_mode::disk)
    return werr::handle_eof;
  return err;
}

bool stream_sys_completes(uint8_t mode) {
  return (mode & io_mode::method_mask) == io_mode::overlapped;
}

uint32_t stream_sys_issue(os_handle_t h, bool write, void* buffer, size_t size,
                          stream_sys_call_t* call) {
  // Placement new zeroes the OVERLAPPED inside the call's own storage, so it lives as long as the
  // call record.
  OVERLAPPED* ov = new (call->system) OVERLAPPED{};
  // The calls with a completion routine leave the event member to us.
  ov->hEvent = reinterpret_cast<HANDLE>(call);
  const auto w = reinterpret_cast<HANDLE>(h);
  const BOOL ok = write ? WriteFileEx(w, buffer, DWORD(size), ov, call_completed)
                        : ReadFileEx(w, buffer, DWORD(size), ov, call_completed);
  return ok ? werr::ok : GetLastError();
}

void stream_sys_cancel(os_handle_t h, stream_sys_call_t* call) {
  // Only the I/O that used this call's OVERLAPPED is cancelled; other calls on the handle go on.
  CancelIoEx(reinterpret_cast<HANDLE>(h), overlapped_of(call));
}

uint32_t stream_seek_end(os_handle_t h, uint64_t* size) {
  LARGE_INTEGER zero{}, end{};
  // The file pointer is left at the end, and the new position is the size. On failure the size
  // reads 0.
  const bool ok = SetFilePointerEx(reinterpret_cast<HANDLE>(h), zero, &end, FILE_END);
  *size = ok ? uint64_t(end.QuadPart) : 0;
  return ok ? werr::ok : GetLastError();
}
