// Kit events on posix: a flag under a mutex with a condition variable.
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>

#include "base/clock.h"
#include "base/kit_sys.h"

struct sys_event_t {
  std::mutex mutex;
  std::condition_variable cv;
  bool set = false;
};

sys_event_t* sys_event_create() { return new (std::nothrow) sys_event_t; }

void sys_event_set(sys_event_t* ev) {
  std::lock_guard<std::mutex> hold(ev->mutex);
  ev->set = true;
  ev->cv.notify_all();
}

void sys_event_clear(sys_event_t* ev) {
  std::lock_guard<std::mutex> hold(ev->mutex);
  ev->set = false;
}

// Nothing queues completion routines here: every wait is alike.
bool sys_event_wait(sys_event_t* ev, uint32_t timeout_ms, bool) {
  std::unique_lock<std::mutex> hold(ev->mutex);
  if (timeout_ms == kWaitForever) {
    ev->cv.wait(hold, [ev] { return ev->set; });
    return true;
  }
  return ev->cv.wait_for(hold, std::chrono::milliseconds(timeout_ms), [ev] { return ev->set; });
}

void sys_event_close(sys_event_t* ev) { delete ev; }

void sys_sleep(uint32_t ms) { delay_ms(ms); }
