// Thread records, start-up, reaping and the exit sequence.
#include "base/thread.h"

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

#include "base/kit_sys.h"
#include "base/lock.h"
#include "base/pin.h"

namespace {
constexpr uint32_t kEndWait = 50;        // a finished thread normally ends within this
constexpr uint32_t kLingerWait = 10;     // one step of waiting for a finished thread's end
constexpr uint64_t kLingerSteps = 5;     // generations a finished thread may linger at exit

struct thread_rec_t {
  thread_rec_t* next;
  thread_fn_t fn;
  void* arg;
  thread_fn_t exit_fn;
  void* exit_arg;
  uintptr_t handle;
  bool started;                         // handle valid
  std::atomic<uint64_t> tid;            // the thread's id once it runs
  std::atomic<uint64_t> finished_gen;   // generation at finish; 0 while running
};

struct thread_list_t {
  kv_lock_c lock;
  thread_rec_t* head = nullptr;
  uint32_t count = 0;
  uint32_t finished = 0;
  std::atomic<uint64_t> generation{1};
};
thread_list_t g_threads;

// Unlinks the records that match; returns them as a chain.
template <class Pred>
thread_rec_t* unlink_if(Pred pred) {
  thread_rec_t* out = nullptr;
  for (thread_rec_t** link = &g_threads.head; *link;) {
    thread_rec_t* r = *link;
    if (!pred(r)) {
      link = &r->next;
      continue;
    }
    *link = r->next;
    --g_threads.count;
    if (r->finished_gen.load(std::memory_order_relaxed)) --g_threads.finished;
    r->next = out;
    out = r;
  }
  return out;
}

// Waits for a record's thread to end, giving a thread that has finished its
// work but not yet ended a few generations of short waits.
void reap(thread_rec_t* r) {
  bool ended = sys_thread_wait(r->handle, kEndWait);
  while (!ended && !r->finished_gen.load(std::memory_order_acquire))
    ended = sys_thread_wait(r->handle, kEndWait);
  const uint64_t finished_at = r->finished_gen.load(std::memory_order_acquire);
  while (!ended && g_threads.generation.load() - finished_at < kLingerSteps) {
    ended = sys_thread_wait(r->handle, kLingerWait);
    g_threads.generation.fetch_add(1);
  }
  if (!finished_at && r->exit_fn) r->exit_fn(r->exit_arg);  // ended without finishing
  sys_thread_close(r->handle, ended);
  delete r;
}

void reap_chain(thread_rec_t* r) {
  while (r) {
    thread_rec_t* next = r->next;
    reap(r);
    r = next;
  }
}

void kit_exit() {
  run_exit_sequence();
  wait_nodes_free();
  process_pin(pin_index::exit_final)->fire();
}

void run_exit_callback(thread_fn_t exit_fn, void* exit_arg) {
  if (exit_fn) exit_fn(exit_arg);
}
}  // namespace

void kit_init() {
  static const bool registered = std::atexit(kit_exit) == 0;
  (void)registered;
}

void thread_main(void* record) {
  auto* r = static_cast<thread_rec_t*>(record);
  r->tid.store(sys_thread_id(), std::memory_order_relaxed);
  r->fn(r->arg);
  sys_thread_raise_priority();
  run_exit_callback(r->exit_fn, r->exit_arg);
  g_threads.lock.lock();
  ++g_threads.finished;
  // The last touch of the record: a reaper may free it from here on.
  r->finished_gen.store(g_threads.generation.load(), std::memory_order_release);
  g_threads.lock.unlock();
}

bool thread_start(thread_fn_t fn, void* arg) { return thread_start_ex(fn, arg, nullptr, nullptr, 0); }

bool thread_start_ex(thread_fn_t fn, void* arg, thread_fn_t exit_fn, void* exit_arg, size_t stack_size) {
  kit_init();
  auto* r = new (std::nothrow) thread_rec_t{nullptr, fn, arg, exit_fn, exit_arg, 0, false, {0}, {0}};
  if (!r) {
    run_exit_callback(exit_fn, exit_arg);
    return false;
  }
  const bool exiting = process_pin(pin_index::exit_begins)->is_fired();
  g_threads.lock.lock();
  r->next = g_threads.head;
  g_threads.head = r;
  ++g_threads.count;
  thread_rec_t* done = nullptr;
  if (!exiting && g_threads.finished > g_threads.count / 2 + 2)
    done = unlink_if([](thread_rec_t* x) { return x->started && x->finished_gen.load(std::memory_order_relaxed); });
  g_threads.lock.unlock();
  reap_chain(done);

  uintptr_t handle = 0;
  const uint32_t error = sys_thread_start(r, stack_size, &handle);
  g_threads.lock.lock();
  if (error) unlink_if([r](thread_rec_t* x) { return x == r; });
  r->handle = handle;
  r->started = !error;
  g_threads.lock.unlock();
  if (!error) return true;
  delete r;
  run_exit_callback(exit_fn, exit_arg);
  return false;
}

void run_exit_sequence() {
  static std::atomic<bool> ran{false};
  if (ran.exchange(true)) return;
  process_pin(pin_index::exit_begins)->fire();
  // Threads may start others while they end, so take the list until it
  // stays empty. A thread running this sequence itself is left alone.
  const uint64_t me = sys_thread_id();
  for (;;) {
    g_threads.lock.lock();
    thread_rec_t* all = unlink_if([me](thread_rec_t* x) { return x->started && x->tid.load() != me; });
    g_threads.lock.unlock();
    if (!all) break;
    reap_chain(all);
  }
  process_pin(pin_index::threads_reaped)->fire();
}
