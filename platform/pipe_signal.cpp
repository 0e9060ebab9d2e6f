// The one-byte signal to a peer's pipe.
#include "base/errors.h"
#include "platform/file.h"
#include "platform/pipe.h"
#include "platform/stream.h"

uint32_t pipe_signal(pin_i* cancel, uint32_t timeout_ms, const char* name, uint8_t byte) {
  os_handle_t h;
  uint32_t err = pipe_connect(name, &h);
  if (err) return err;
  size_t done;
  err = stream_write(h, nullptr, cancel, timeout_ms, &byte, 1, &done);
  file_close(h);
  // The handle is closed before returning either way. A write ended by the cancel pin is reported
  // as cancelled rather than aborted.
  return err == werr::operation_aborted ? werr::cancelled : err;
}
