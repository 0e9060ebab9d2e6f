// Windows backend: device objects opened through the native open and driven
// with NtDeviceIoControlFile, waiting on an event while a request is pending.
#include "base/win32/windows_min.h"

#include "base/errors.h"
#include "base/format.h"
#include "fsp/mount/device.h"
#include "platform/file.h"

namespace {

// Buffer sizes travel as 32-bit counts.
constexpr size_t kMaxBuffer = 0xFFFFFFFF;

// The handle value is carried unchanged in os_handle_t.
HANDLE to_win(os_handle_t h) { return reinterpret_cast<HANDLE>(h); }

// Failures become Win32 error numbers, so callers get system error numbers.
uint32_t status_error(NTSTATUS status) {
  return NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
}

}  // namespace

uint32_t zrl_device_open(const char* name, os_handle_t* out) {
  *out = kInvalidHandle;
  char path[160];
  // A name too long for the buffer fails with invalid_name rather than opening a truncated path.
  if (fmt_narrow(path, sizeof path, "\\\\=\\Device\\%s", name) >= sizeof path)
    return werr::invalid_name;
  // The handle is opened asynchronous, so control requests can come back pending.
  return file_open(path, file_flag::read_data | file_flag::write_data | file_flag::async, out);
}

uint32_t zrl_device_control(os_handle_t h, uint32_t code, const void* in, size_t in_size,
                            void* out, size_t out_size, size_t* returned) {
  if (returned) *returned = 0;
  // The ULONG casts below would truncate sizes above 32 bits, so such sizes are refused first.
  if (in_size > kMaxBuffer || out_size > kMaxBuffer) return werr::invalid_parameter;
  // The event is manual-reset and starts unsignaled.
  HANDLE event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!event) return GetLastError();
  NTSTATUS status;
  IO_STATUS_BLOCK iosb;
  do {
    // Resetting the event on each retry keeps a signal left from the previous attempt from ending
    // the wait early.
    ResetEvent(event);
    iosb = IO_STATUS_BLOCK{};
    status = NtDeviceIoControlFile(to_win(h), event, nullptr, nullptr, &iosb, code,
                                   const_cast<void*>(in), static_cast<ULONG>(in_size), out,
                                   static_cast<ULONG>(out_size));
    // A pending request finishes in the background, and its final status is read from iosb after
    // the event fires.
    if (status == STATUS_PENDING) {
      WaitForSingleObject(event, INFINITE);
      status = iosb.Status;
    }
  } while (status == STATUS_RETRY);
  CloseHandle(event);
  // The returned count is set only on success.
  if (returned && NT_SUCCESS(status)) *returned = iosb.Information;
  return status_error(status);
}
