// Stream I/O: the chunk loop with minimum and maximum, end-of-data codes,
// timeouts through the alarm thread and cancellation, asynchronous forms.
// One system call at a time is in the backend (stream_sys.h).
//
// The loop's decisions (how much to ask for next, whether a chunk ends the
// loop, what the ended loop reports) are made in one place. The blocking
// loop calls the system once per chunk; an asynchronous operation on a
// handle whose calls complete on their own is driven by the alarm thread,
// which issues a chunk, sleeps alertably and takes the next decision when
// the system's completion arrives there.
#include "platform/stream.h"

#include <new>

#include "base/alarm.h"
#include "base/clock.h"
#include "base/errors.h"
#include "base/pin.h"
#include "base/thread.h"
#include "platform/pipe_join.h"
#include "platform/stream_sys.h"

namespace {

constexpr uint32_t kEndCodes[] = {werr::broken_pipe, werr::no_data, werr::pipe_not_connected,
                                  werr::connection_aborted, werr::unexpected_network_error,
                                  werr::netname_deleted};
constexpr uint32_t kLongestTimeout = 0x7FFFFFFE;  // longer ones are infinite
constexpr uint64_t kNever = UINT64_MAX;           // the due time of an alarm that waits for an event
constexpr uint32_t kEndStep = 10;                 // ms between looks for a completion at process exit

// 109 for the end of a stream, 38 or 39 as they are, 0 for anything else.
uint32_t end_code(uint32_t err) {
  if (err == werr::handle_eof || err == werr::insufficient_buffer) return err;
  for (uint32_t code : kEndCodes)
    if (err == code) return werr::broken_pipe;
  return 0;
}

struct request_t {
  os_handle_t h;
  uint8_t mode;
  bool write;
  char* buffer;
  size_t min;
  size_t max;
};

// ---- The loop's decisions, shared by the blocking and asynchronous forms.

// The size of the next chunk; 0 once the maximum has been moved.
size_t next_chunk(const request_t& r, size_t total) {
  const size_t left = r.max - total;
  return left < kStreamChunk ? left : kStreamChunk;
}

// Takes one chunk (got of ask bytes, ended with *err) into *total. True
// when the loop goes on; *err is then 0. aborted_here tells whether this
// layer cancelled the operation.
bool chunk_goes_on(const request_t& r, size_t ask, size_t got, bool aborted_here, uint32_t* err,
                   size_t* total) {
  *total += got;
  // An abort this layer did not cause is not an error.
  if (*err == werr::operation_aborted && !aborted_here) *err = werr::ok;
  if (*err) return false;
  // A short chunk ends the loop when it was empty or the minimum is there.
  return *total < r.max && (got == ask || (got && *total < r.min));
}

// A buffer the system could not write to is touched at both ends of what
// is left of it: a guard page there (a stack that has not grown that far
// yet) is committed for the caller's next try, and a buffer that cannot
// even be read faults here, in the caller's process, where a debugger
// shows it, instead of only being reported.
void touch(const char* first, const char* last) {
  volatile char sink = *static_cast<const volatile char*>(first);
  sink = *static_cast<const volatile char*>(last);
  (void)sink;
}

// What the ended loop reports, from the bytes moved and the last error.
uint32_t loop_result(const request_t& r, size_t total, uint32_t err, bool past_deadline) {
  if (const uint32_t end = end_code(err)) return total >= r.min ? werr::ok : end;
  if (err == werr::noaccess && !r.write && total < r.max)
    touch(r.buffer + total, r.buffer + r.max - 1);
  if (err == werr::operation_aborted && past_deadline) return werr::timeout;
  return err;
}

// ---- Cancellation.

struct deadline_t {
  uint64_t at = kNever;
  bool passed() const { return at != kNever && tick_count() >= at; }
};

deadline_t deadline_after(uint32_t timeout_ms) {
  return timeout_ms > kLongestTimeout ? deadline_t{} : deadline_t{tick_count() + timeout_ms};
}

// The private pin of one operation, which the caller's pin and a second pin
// (process exit for the asynchronous forms) fire.
class op_pin_c {
 public:
  op_pin_c() = default;
  op_pin_c(const op_pin_c&) = delete;
  op_pin_c& operator=(const op_pin_c&) = delete;
  ~op_pin_c() { leave(); }

  void join(pin_i* cancel, pin_i* also) {
    if (cancel) pin_join(&cancel_, cancel, &pin_);
    if (also) pin_join(&also_, also, &pin_);
  }
  // Undoes join, waiting for a firing that is under way.
  void leave() {
    pin_unjoin(&cancel_);
    pin_unjoin(&also_);
  }
  pin_i* pin() { return &pin_; }
  bool fired() { return pin_.is_fired(); }

 private:
  kvsync_pin_c pin_;
  pin_join_t cancel_;
  pin_join_t also_;
};

// The cancellation of one blocking operation: its pin and the deadline's
// alarm, which fires it.
class io_guard_c {
 public:
  io_guard_c(pin_i* cancel, pin_i* also, uint32_t timeout_ms)
      : deadline_(deadline_after(timeout_ms)) {
    pin_.join(cancel, also);
    if (deadline_.at == kNever) return;
    alarm_.pin = pin_.pin();
    // Without the alarm thread (process exit) the time is up at once.
    if (!alarm_arm(&alarm_.rec, alarm_timeout_callback, deadline_.at)) pin_.pin()->fire();
  }
  ~io_guard_c() {
    if (deadline_.at != kNever && !alarm_disarm(&alarm_.rec))
      while (alarm_.rec.callback.load(std::memory_order_acquire)) delay_ms(1);
  }
  io_guard_c(const io_guard_c&) = delete;
  io_guard_c& operator=(const io_guard_c&) = delete;

  pin_i* pin() { return pin_.pin(); }
  bool fired() { return pin_.fired(); }
  bool past_deadline() const { return deadline_.passed(); }

 private:
  op_pin_c pin_;
  deadline_t deadline_;
  alarm_pin_rec_t alarm_;
};

// ---- The blocking loop.

uint32_t transfer(const request_t& r, io_guard_c* guard, size_t* done) {
  size_t total = 0;
  uint32_t err = werr::ok;
  for (size_t ask; (ask = next_chunk(r, total));) {
    size_t got = 0;
    err = stream_sys_transfer(r.h, r.mode, guard->pin(), r.write, r.buffer + total, ask, &got);
    if (!chunk_goes_on(r, ask, got, guard->fired(), &err, &total)) break;
  }
  *done = total;
  return loop_result(r, total, err, guard->past_deadline());
}

uint32_t run(request_t r, uint8_t* mode, pin_i* cancel, pin_i* also, uint32_t timeout_ms,
             size_t* done) {
  *done = 0;
  r.mode = mode && *mode ? *mode : stream_mode(r.h);
  if (mode) *mode = r.mode;
  io_guard_c guard(cancel, also, timeout_ms);
  return transfer(r, &guard, done);
}

// ---- Asynchronous operations on a worker thread: the blocking loop, for
// handles whose calls cannot complete on their own.

struct worker_op_t {
  request_t r;
  pin_i* cancel;
  uint32_t timeout_ms;
  stream_done_fn done;
  void* arg;
};

void worker_main(void* arg) {
  auto* a = static_cast<worker_op_t*>(arg);
  size_t count = 0;
  const uint32_t err = run(a->r, &a->r.mode, a->cancel, process_pin(pin_index::exit_begins),
                           a->timeout_ms, &count);
  a->done(a->arg, err, count);
  delete a;
}

uint32_t start_on_worker(const request_t& r, pin_i* cancel, uint32_t timeout_ms,
                         stream_done_fn done, void* arg) {
  auto* a = new (std::nothrow) worker_op_t{r, cancel, timeout_ms, done, arg};
  if (!a) return werr::out_of_memory;
  if (thread_start_ex(worker_main, a, nullptr, nullptr, kWorkerStack)) return werr::ok;
  delete a;
  return werr::out_of_memory;
}

// ---- Asynchronous operations driven by the alarm thread.
//
// The operation's alarm record first starts it (due at once). From then
// until its end the record stays in the alarm set, due at the deadline (or
// never), where it fires the operation's pin; at process exit the alarm
// thread runs it early, as it runs every record still pending. The
// completion takes the loop's next decision and issues the next chunk, or
// moves the record to "due at once" with the end as its callback, so the
// caller's function runs on the alarm thread outside the completion and the
// record leaves the set only when nothing can touch the operation any more.
//
// The pin may fire on any thread; its callback cancels the call in flight.
// A chunk is issued only while the pin has not fired and is cancelled right
// after issuing when the pin fired meanwhile, so no cancel is lost between
// chunks.

struct async_op_t;

// A record handed back by the system, a pin or the alarm thread, with the
// operation it belongs to.
template <class T>
struct op_link_t {
  T rec;  // first: the operation is found from the record
  async_op_t* op;
};

template <class T>
async_op_t* op_of(T* rec) {
  return reinterpret_cast<op_link_t<T>*>(rec)->op;
}

struct async_op_t {
  async_op_t(const request_t& req, uint32_t timeout_ms, stream_done_fn fn, void* fn_arg)
      : r(req), done(fn), arg(fn_arg), deadline(deadline_after(timeout_ms)) {}

  request_t r;
  stream_done_fn done;
  void* arg;
  deadline_t deadline;
  op_pin_c pin;
  op_link_t<pin_node_t> abort{{}, this};  // on pin: cancels the call in flight
  op_link_t<stream_sys_call_t> call{{}, this};
  op_link_t<alarm_rec_t> alarm{{}, this};
  size_t ask = 0;  // the size of the chunk in flight
  size_t total = 0;
  uint32_t result = werr::ok;
  bool ended = false;  // result is final
};

void finish_cb(alarm_rec_t* rec) {
  async_op_t* op = op_of(rec);
  op->pin.leave();
  // Only the pin's sources fire it from other threads, and they are gone.
  op->pin.pin()->unregister_callback(&op->abort.rec);
  op->done(op->arg, op->result, op->total);
  delete op;
}

// Arming fails only while the alarm thread closes; watch_cb then finishes.
void end_op(async_op_t* op, uint32_t err) {
  op->result = loop_result(op->r, op->total, err, op->deadline.passed());
  op->ended = true;
  alarm_arm(&op->alarm.rec, finish_cb, 0);
}

// Issues the next chunk, or ends the operation when there is none or a
// chunk fails at once.
void issue_next(async_op_t* op) {
  const request_t& r = op->r;
  uint32_t err = werr::ok;
  while ((op->ask = next_chunk(r, op->total))) {
    err = op->pin.fired() ? werr::operation_aborted
                          : stream_sys_issue(r.h, r.write, r.buffer + op->total, op->ask,
                                             &op->call.rec);
    if (!err) {
      if (op->pin.fired()) stream_sys_cancel(r.h, &op->call.rec);
      return;
    }
    if (!chunk_goes_on(r, op->ask, 0, op->pin.fired(), &err, &op->total)) break;
  }
  end_op(op, err);
}

void on_chunk(stream_sys_call_t* call, uint32_t err, size_t got) {
  async_op_t* op = op_of(call);
  if (chunk_goes_on(op->r, op->ask, got, op->pin.fired(), &err, &op->total))
    issue_next(op);
  else
    end_op(op, err);
}

void abort_call(pin_node_t* node) {
  async_op_t* op = op_of(node);
  stream_sys_cancel(op->r.h, &op->call.rec);
  pin_node_done(node);
}

// At the deadline: cancel, and stay in the set until the completion comes.
// At process exit the alarm thread closes while calls are in flight and
// runs this as part of its last work; the cancelled call's completion is
// owed to this thread, so it is awaited here, alertably, and the end taken
// at once.
void watch_cb(alarm_rec_t* rec) {
  async_op_t* op = op_of(rec);
  op->pin.pin()->fire();
  if (alarm_arm(rec, watch_cb, kNever)) return;
  while (!op->ended) delay_ms(kEndStep);
  finish_cb(rec);
}

void start_cb(alarm_rec_t* rec) {
  async_op_t* op = op_of(rec);
  alarm_arm(rec, watch_cb, op->deadline.at);
  issue_next(op);
}

uint32_t start_on_alarm(const request_t& r, pin_i* cancel, uint32_t timeout_ms,
                        stream_done_fn done, void* arg) {
  auto* op = new (std::nothrow) async_op_t(r, timeout_ms, done, arg);
  if (!op) return werr::out_of_memory;
  op->call.rec.done = on_chunk;
  // The pin is new: it cannot have fired yet.
  op->pin.pin()->register_callback(abort_call, &op->abort.rec);
  op->pin.join(cancel, process_pin(pin_index::exit_begins));
  if (alarm_arm(&op->alarm.rec, start_cb, 0)) return werr::ok;
  // The alarm thread has closed: process exit is under way.
  op->pin.leave();
  op->pin.pin()->unregister_callback(&op->abort.rec);
  delete op;
  return werr::operation_aborted;
}

uint32_t start_async(request_t r, pin_i* cancel, uint32_t timeout_ms, stream_done_fn done,
                     void* arg) {
  r.mode = stream_mode(r.h);
  return stream_sys_completes(r.mode) ? start_on_alarm(r, cancel, timeout_ms, done, arg)
                                      : start_on_worker(r, cancel, timeout_ms, done, arg);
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
