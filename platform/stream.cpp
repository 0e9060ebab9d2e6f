// Stream I/O: the chunk loop with minimum and maximum, end-of-data codes,
// timeouts through the alarm thread and cancellation, asynchronous forms.
// One system call at a time is in the backend (stream_sys.h).
#include "platform/stream.h"

#include <new>

#include "base/alarm.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/lock.h"
#include "base/pin.h"
#include "base/thread.h"
#include "platform/pipe_join.h"
#include "platform/stream_sys.h"

namespace {

constexpr uint32_t kEndCodes[] = {werr::broken_pipe, werr::no_data, werr::pipe_not_connected,
                                  werr::connection_aborted, werr::unexpected_network_error,
                                  werr::netname_deleted};

// 109 for the end of a stream, 38 or 39 as they are, 0 for anything else.
uint32_t end_code(uint32_t err) {
  if (err == werr::handle_eof || err == werr::insufficient_buffer) return err;
  for (uint32_t code : kEndCodes)
    if (err == code) return werr::broken_pipe;
  return 0;
}

// The cancellation of one operation: a private pin that the caller's pin,
// a second pin (process exit for the asynchronous forms) and the deadline's
// alarm all fire.
class io_guard_c {
 public:
  io_guard_c(pin_i* cancel, pin_i* also, uint32_t timeout_ms) {
    if (cancel) pin_join(&cancel_, cancel, &pin_);
    if (also) pin_join(&also_, also, &pin_);
    if (timeout_ms > 0x7FFFFFFE) return;
    deadline_ = tick_count() + timeout_ms;
    alarm_.pin = &pin_;
    timed_ = true;
    // Without the alarm thread (process exit) the time is up at once.
    if (!alarm_arm(&alarm_.rec, alarm_timeout_callback, deadline_)) pin_.fire();
  }
  ~io_guard_c() {
    if (timed_ && !alarm_disarm(&alarm_.rec))
      while (alarm_.rec.callback.load(std::memory_order_acquire)) delay_ms(1);
    pin_unjoin(&cancel_);
    pin_unjoin(&also_);
  }
  io_guard_c(const io_guard_c&) = delete;
  io_guard_c& operator=(const io_guard_c&) = delete;

  pin_i* pin() { return &pin_; }
  bool fired() { return pin_.is_fired(); }
  bool past_deadline() const { return timed_ && tick_count() >= deadline_; }

 private:
  kvsync_pin_c pin_;
  pin_join_t cancel_;
  pin_join_t also_;
  alarm_pin_rec_t alarm_;
  uint64_t deadline_ = 0;
  bool timed_ = false;
};

struct request_t {
  os_handle_t h;
  uint8_t mode;
  bool write;
  char* buffer;
  size_t min;
  size_t max;
};

uint32_t transfer(const request_t& r, io_guard_c* guard, size_t* done) {
  size_t total = 0;
  uint32_t err = werr::ok;
  while (total < r.max) {
    const size_t ask = r.max - total < kStreamChunk ? r.max - total : kStreamChunk;
    size_t got = 0;
    err = stream_sys_transfer(r.h, r.mode, guard->pin(), r.write, r.buffer + total, ask, &got);
    total += got;
    // An abort this layer did not cause is not an error.
    if (err == werr::operation_aborted && !guard->fired()) err = werr::ok;
    if (err || (got < ask && (got == 0 || total >= r.min))) break;
  }
  *done = total;
  if (const uint32_t end = end_code(err)) return total >= r.min ? werr::ok : end;
  if (err == werr::operation_aborted && guard->past_deadline()) return werr::timeout;
  return err;
}

uint32_t run(request_t r, uint8_t* mode, pin_i* cancel, pin_i* also, uint32_t timeout_ms,
             size_t* done) {
  *done = 0;
  r.mode = mode && *mode ? *mode : stream_mode(r.h);
  if (mode) *mode = r.mode;
  io_guard_c guard(cancel, also, timeout_ms);
  return transfer(r, &guard, done);
}

struct async_t {
  request_t r;
  pin_i* cancel;
  uint32_t timeout_ms;
  stream_done_fn done;
  void* arg;
};

void async_main(void* arg) {
  auto* a = static_cast<async_t*>(arg);
  size_t count = 0;
  const uint32_t err =
      run(a->r, nullptr, a->cancel, process_pin(pin_index::exit_begins), a->timeout_ms, &count);
  a->done(a->arg, err, count);
  delete a;
}

uint32_t start_async(const request_t& r, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                     void* arg) {
  auto* a = new (std::nothrow) async_t{r, cancel, timeout_ms, done, arg};
  if (!a) return werr::out_of_memory;
  if (thread_start_ex(async_main, a, nullptr, nullptr, kWorkerStack)) return werr::ok;
  delete a;
  return werr::out_of_memory;
}

}  // namespace

uint32_t stream_read(os_handle_t h, uint8_t* mode, pin_i* cancel, uint32_t timeout_ms, void* buffer,
                     size_t min, size_t max, size_t* done) {
  return run({h, 0, false, static_cast<char*>(buffer), min, max}, mode, cancel, nullptr,
             timeout_ms, done);
}

uint32_t stream_write(os_handle_t h, uint8_t* mode, pin_i* cancel, uint32_t timeout_ms,
                      const void* data, size_t length, size_t* done) {
  auto* bytes = static_cast<char*>(const_cast<void*>(data));
  return run({h, 0, true, bytes, length, length}, mode, cancel, nullptr, timeout_ms, done);
}

uint32_t stream_read_async(os_handle_t h, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                           void* arg, void* buffer, size_t min, size_t max) {
  return start_async({h, 0, false, static_cast<char*>(buffer), min, max}, cancel, timeout_ms, done,
                     arg);
}

uint32_t stream_write_async(os_handle_t h, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                            void* arg, const void* data, size_t length) {
  auto* bytes = static_cast<char*>(const_cast<void*>(data));
  return start_async({h, 0, true, bytes, length, length}, cancel, timeout_ms, done, arg);
}
