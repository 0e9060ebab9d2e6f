// The alarm thread and its due-time ordered set.
//
// The set is an ordered index keyed by due time and then by arming sequence,
// so a record goes after every record due at the same time or earlier and
// equal due times run in arming order.
#include "base/alarm.h"

#include <cstdlib>

#include "base/clock.h"
#include "base/fatal.h"
#include "base/kit_sys.h"
#include "base/thread.h"

namespace {
constexpr uint64_t kMaxSleep = 2147483646;

struct alarm_set_t {
  kv_lock_c lock;
  ji_link_t* root = nullptr;
  uint64_t armed_count = 0;  // the next arming sequence number
  sys_event_t* wake = nullptr;
  std::atomic<bool> started{false};
  bool closed = false;
  kvsync_pin_c stopping;
  kvsync_pin_c finished;
  pin_node_t on_exit;
};
alarm_set_t g_alarms;

int compare_due(const void* key, const ji_link_t* element) {
  const auto* k = static_cast<const alarm_rec_t*>(key);
  const auto* e = reinterpret_cast<const alarm_rec_t*>(element);
  if (k->due != e->due) return k->due < e->due ? -1 : 1;
  return k->order < e->order ? -1 : k->order > e->order ? 1 : 0;
}

void remove(alarm_rec_t* rec) {
  ji_remove(&g_alarms.root, compare_due, rec, &rec->link);
  rec->armed = false;
}

void insert(alarm_rec_t* rec) {
  rec->order = g_alarms.armed_count++;
  rec->link = {};
  ji_find_or_insert(&g_alarms.root, compare_due, rec, &rec->link);
  rec->armed = true;
}

alarm_rec_t* take_earliest() {
  auto* rec = reinterpret_cast<alarm_rec_t*>(ji_remove_first(&g_alarms.root));
  if (rec) rec->armed = false;
  return rec;
}

alarm_rec_t* earliest() {
  ji_pos_t pos;
  return reinterpret_cast<alarm_rec_t*>(ji_first(&g_alarms.root, &pos));
}

void run(alarm_rec_t* rec) {
  if (alarm_fn_t fn = rec->callback.load(std::memory_order_acquire)) fn(rec);
}

void wake_thread() {
  g_alarms.lock.lock();
  if (g_alarms.wake) sys_event_set(g_alarms.wake);
  g_alarms.lock.unlock();
}

// Runs what is due and sleeps until the next due time. Once stopping is
// requested and nothing is due, the set closes; the drain then runs whatever
// is still pending, so exit never waits for a far-off due time.
void alarm_loop(void*) {
  for (;;) {
    const uint64_t now = tick_count();
    g_alarms.lock.lock();
    alarm_rec_t* rec = earliest();
    if (rec && rec->due <= now) {
      take_earliest();
      g_alarms.lock.unlock();
      run(rec);
      continue;
    }
    if (g_alarms.stopping.is_fired()) {
      g_alarms.closed = true;
      g_alarms.lock.unlock();
      return;
    }
    const uint64_t left = rec ? rec->due - now : kWaitForever;
    g_alarms.lock.unlock();
    sys_event_wait(g_alarms.wake, uint32_t(left > kMaxSleep ? kWaitForever : left), true);
    sys_event_clear(g_alarms.wake);
  }
}

// The alarm thread's exit callback: runs every pending record in due order.
void alarm_drain(void*) {
  g_alarms.stopping.fire();
  for (;;) {
    g_alarms.lock.lock();
    g_alarms.closed = true;
    alarm_rec_t* rec = take_earliest();
    g_alarms.lock.unlock();
    if (!rec) break;
    run(rec);
  }
  g_alarms.finished.fire();
}

void request_stop(pin_node_t* node) {
  g_alarms.stopping.fire();
  wake_thread();
  pin_node_done(node);
}

void alarm_exit() {
  g_alarms.stopping.fire();
  wake_thread();
  run_exit_sequence();
  pin_wait(&g_alarms.finished, nullptr, kWaitForever);
  g_alarms.lock.lock();
  sys_event_close(g_alarms.wake);
  g_alarms.wake = nullptr;
  g_alarms.lock.unlock();
}

void start_up() {
  kit_init();  // the kit's exit handler must run after ours
  g_alarms.wake = sys_event_create();
  if (!g_alarms.wake) fatal_error("base\\kvalarm", 60, nullptr);
  std::atexit(alarm_exit);
  if (!thread_start_ex(alarm_loop, nullptr, alarm_drain, nullptr, kServiceStack)) {
    g_alarms.closed = true;
    fatal_error("base\\kvalarm", 231, "Resource exhaustion initializing alarm thread.\n");
  }
  pin_i* exit_pin = process_pin(pin_index::exit_begins);
  if (!exit_pin->register_callback(request_stop, &g_alarms.on_exit)) request_stop(&g_alarms.on_exit);
}

void ensure_started() {
  if (g_alarms.started.load(std::memory_order_acquire)) return;
  lock_address(&g_alarms);
  if (!g_alarms.started.load(std::memory_order_relaxed)) {
    start_up();
    g_alarms.started.store(true, std::memory_order_release);
  }
  unlock_address(&g_alarms);
}
}  // namespace

bool alarm_arm(alarm_rec_t* rec, alarm_fn_t callback, uint64_t due_tick) {
  ensure_started();
  g_alarms.lock.lock();
  const bool open = !g_alarms.closed;
  if (open) {
    // A pending record is taken out under its old key first: linking it
    // twice would corrupt the set.
    if (rec->armed) remove(rec);
    rec->callback.store(callback, std::memory_order_relaxed);
    rec->due = due_tick;
    insert(rec);
    // Setting the event under the lock keeps it from being closed under us.
    if (earliest() == rec) sys_event_set(g_alarms.wake);
  }
  g_alarms.lock.unlock();
  return open;
}

bool alarm_disarm(alarm_rec_t* rec) {
  g_alarms.lock.lock();
  const bool pending = rec->armed;
  if (pending) remove(rec);
  g_alarms.lock.unlock();
  return pending;
}

void alarm_timeout_callback(alarm_rec_t* rec) {
  reinterpret_cast<alarm_pin_rec_t*>(rec)->pin->fire();
  alarm_done(rec);
}
