// Worker threads park on their own semaphore in a LIFO idle list between
// jobs; the most recently parked (and so most likely still cached) goes first.
#include "base/worker_pool.h"

#include <new>

#include "base/lock.h"
#include "base/pin.h"

namespace {
struct worker_t {
  worker_t* next = nullptr;
  kv_sem_c wake;
  thread_fn_t fn;  // null when woken to end
  void* arg;
};

struct pool_t {
  kv_lock_c lock;
  worker_t* idle = nullptr;
  bool exiting = false;
  pin_node_t on_exit;
};
pool_t g_pool;

// Parks w; false when the pool is shutting down and w must end instead.
bool park(worker_t* w) {
  g_pool.lock.lock();
  const bool parked = !g_pool.exiting;
  if (parked) {
    w->next = g_pool.idle;
    g_pool.idle = w;
  }
  g_pool.lock.unlock();
  return parked;
}

void worker_loop(void* arg) {
  auto* w = static_cast<worker_t*>(arg);
  do {
    w->fn(w->arg);
    if (!park(w)) return;
    w->wake.wait(nullptr, kWaitForever);
  } while (w->fn);
}

void worker_free(void* arg) { delete static_cast<worker_t*>(arg); }

// Process exit: empty the idle list and wake every parked worker to end.
void release_idle(pin_node_t* node) {
  g_pool.lock.lock();
  g_pool.exiting = true;
  worker_t* w = g_pool.idle;
  g_pool.idle = nullptr;
  g_pool.lock.unlock();
  while (w) {
    worker_t* next = w->next;
    w->fn = nullptr;
    w->wake.post();
    w = next;
  }
  pin_node_done(node);
}

void watch_exit() {
  pin_i* exit_pin = process_pin(pin_index::exit_begins);
  if (!exit_pin->register_callback(release_idle, &g_pool.on_exit)) release_idle(&g_pool.on_exit);
}

worker_t* take_idle() {
  g_pool.lock.lock();
  worker_t* w = g_pool.idle;
  if (w) g_pool.idle = w->next;
  g_pool.lock.unlock();
  return w;
}
}  // namespace

bool run_on_worker(thread_fn_t fn, void* arg) {
  static const bool watching = (watch_exit(), true);
  (void)watching;
  if (worker_t* w = take_idle()) {
    w->fn = fn;
    w->arg = arg;
    w->wake.post();
    return true;
  }
  auto* w = new (std::nothrow) worker_t;
  if (!w) return false;
  w->fn = fn;
  w->arg = arg;
  return thread_start_ex(worker_loop, w, worker_free, w, kWorkerStack);
}
