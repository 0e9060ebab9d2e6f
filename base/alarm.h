// The alarm thread: one process-wide thread that runs timed callbacks. A
// caller embeds an alarm record in its own operation record, arms it with a
// due time in tick milliseconds (see tick_count) and may disarm it until it
// fires. The thread starts on first use; at process exit every alarm still
// pending runs, early, before the exit sequence goes on.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/jindex.h"
#include "base/pin.h"

struct alarm_rec_t;
// Runs on the alarm thread without the alarm lock; must not block. It may
// arm or disarm other records. Its last action should be to clear the
// record's callback (alarm_done), which tells a disarming owner it finished.
using alarm_fn_t = void (*)(alarm_rec_t* rec);

// Zero-filled before first use. Arming a record that is still pending moves
// it to the new due time: a record is in the set at most once.
struct alarm_rec_t {
  ji_link_t link{};  // the alarm set's tree links
  std::atomic<alarm_fn_t> callback{nullptr};
  uint64_t due = 0;
  uint64_t order = 0;  // arming sequence, which breaks ties between equal due times
  bool armed = false;
};

inline void alarm_done(alarm_rec_t* rec) { rec->callback.store(nullptr, std::memory_order_release); }

// Arms rec to run callback at tick due_tick; records with equal due times
// run in arming order. False when the alarm thread has closed (process
// exit): the caller must then run the callback itself.
bool alarm_arm(alarm_rec_t* rec, alarm_fn_t callback, uint64_t due_tick);
// True when rec was still pending and will not run; false when the thread
// has taken it (its callback is running or has run): wait for the record's
// callback to clear to know it has finished.
bool alarm_disarm(alarm_rec_t* rec);

// A timeout: the standard callback fires pin and then clears the record.
struct alarm_pin_rec_t {
  alarm_rec_t rec;
  pin_i* pin = nullptr;
};
void alarm_timeout_callback(alarm_rec_t* rec);
