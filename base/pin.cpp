// Pins, gates and the per-thread wait events that let a gate's waiter sleep.
#include "base/pin.h"

#include <new>
#include <thread>

#include "base/clock.h"
#include "base/kit_sys.h"

// ---- Wait nodes: events recycled through 32 free lists hashed by thread id.

struct wait_node_t {
  wait_node_t* next;
  sys_event_t* event;
};

namespace {
constexpr uint32_t kMaxFiniteWait = 2147483646;
constexpr uint32_t kPollSlice = 20;

struct node_list_t {
  std::atomic_flag busy;
  wait_node_t* head;
};
node_list_t g_nodes[32];

uint64_t wang_hash(uint64_t key) {
  key = ~key + (key << 18);
  key ^= key >> 31;
  key *= 21;
  key ^= key >> 11;
  key *= 65;
  key ^= key >> 22;
  return key;
}

node_list_t& my_list() { return g_nodes[wang_hash(sys_thread_id()) & 31]; }

void spin_lock(node_list_t& l) {
  while (l.busy.test_and_set(std::memory_order_acquire)) std::this_thread::yield();
}

void spin_unlock(node_list_t& l) {
  l.busy.clear(std::memory_order_release);
}

// Null when no event can be had; the gate then polls.
wait_node_t* node_take() {
  node_list_t& l = my_list();
  spin_lock(l);
  wait_node_t* n = l.head;
  if (n) l.head = n->next;
  spin_unlock(l);
  if (n) {
    sys_event_clear(n->event);
    return n;
  }
  kit_init();
  n = new (std::nothrow) wait_node_t{nullptr, sys_event_create()};
  if (n && !n->event) {
    delete n;
    n = nullptr;
  }
  return n;
}

void node_give(wait_node_t* n) {
  if (!n) return;
  node_list_t& l = my_list();
  spin_lock(l);
  n->next = l.head;
  l.head = n;
  spin_unlock(l);
}

uint32_t clamp_timeout(uint32_t ms) { return ms > kMaxFiniteWait ? kWaitForever : ms; }

// Without an event the waiter looks at the state every 20 ms; true when a
// signal moved it off -1.
bool poll_gate(kv_gate_t* gate, uint32_t timeout_ms) {
  uint32_t left = timeout_ms;
  while (gate->state.load(std::memory_order_acquire) == -1) {
    if (left == 0) return false;
    const uint32_t slice = left < kPollSlice ? left : kPollSlice;
    sys_sleep(slice);
    if (left != kWaitForever) left -= slice;
  }
  return true;
}

bool sleep_on_gate(kv_gate_t* gate, uint32_t timeout_ms) {
  wait_node_t* n = node_take();
  gate->node = n;
  int32_t idle = 0;
  if (!gate->state.compare_exchange_strong(idle, -1, std::memory_order_acq_rel)) {
    node_give(n);
    return true;  // signalled before we slept
  }
  bool woke = n ? sys_event_wait(n->event, timeout_ms, false) : poll_gate(gate, timeout_ms);
  if (!woke) {
    int32_t sleeping = -1;
    woke = !gate->state.compare_exchange_strong(sleeping, 0, std::memory_order_acq_rel);
    // A signal slipped in after the timeout: its event set is on the way,
    // and the node must not be recycled before it lands.
    if (woke && n) sys_event_wait(n->event, kWaitForever, false);
  }
  node_give(n);
  return woke;
}

// A registration that signals a gate; the gate is found from the node.
struct gate_node_t {
  pin_node_t node;
  kv_gate_t* gate;
};

void signal_gate_node(pin_node_t* node) {
  gate_signal(reinterpret_cast<gate_node_t*>(node)->gate);
  pin_node_done(node);
}

// Registers node on pin, or runs its callback at once when the pin fired.
void attach(pin_i* pin, pin_node_t* node, pin_callback_t callback) {
  if (!pin->register_callback(callback, node)) {
    node->callback.store(callback, std::memory_order_relaxed);
    callback(node);
  }
}

// Removes node from pin; when firing took it, waits until its callback is done.
void detach(pin_i* pin, pin_node_t* node) {
  if (pin->unregister_callback(node)) return;
  while (node->callback.load(std::memory_order_acquire)) sys_sleep(10);
}
}  // namespace

void wait_nodes_free() {
  for (node_list_t& l : g_nodes) {
    spin_lock(l);
    wait_node_t* n = l.head;
    l.head = nullptr;
    spin_unlock(l);
    while (n) {
      wait_node_t* next = n->next;
      sys_event_close(n->event);
      delete n;
      n = next;
    }
  }
}

// ---- Gates.

// The node is read only when the state says its waiter is asleep: the
// waiter stored it before going to -1 and cannot leave before the event is set.
void gate_signal(kv_gate_t* gate) {
  if (gate->state.fetch_add(1, std::memory_order_acq_rel) != -1) return;
  if (wait_node_t* n = gate->node) sys_event_set(n->event);
}

bool gate_wait(kv_gate_t* gate, pin_i* cancel, uint32_t timeout_ms) {
  timeout_ms = clamp_timeout(timeout_ms);
  if (!cancel) return sleep_on_gate(gate, timeout_ms);
  gate_node_t on_cancel{{}, gate};
  attach(cancel, &on_cancel.node, signal_gate_node);
  const bool woke = sleep_on_gate(gate, timeout_ms);
  detach(cancel, &on_cancel.node);
  return woke;
}

// ---- Pins.

void kvsync_pin_c::fire() {
  if (fired_.load(std::memory_order_acquire)) return;
  set_and_run(1);
}

void kvsync_pin_c::pulse() { set_and_run(0); }

// Detaches the whole list under the lock, marking every node unlinked so
// that unregistration reports it taken, then runs the callbacks outside the
// lock, oldest registration first.
void kvsync_pin_c::set_and_run(uint32_t fired) {
  lock_.lock();
  if (fired && fired_.load(std::memory_order_relaxed)) {
    lock_.unlock();
    return;
  }
  fired_.store(fired, std::memory_order_release);
  pin_node_t* taken = head_;
  head_ = nullptr;
  for (pin_node_t* n = taken; n; n = n->next) n->prev_link = nullptr;
  lock_.unlock();

  // A taken node is ours until its callback runs, so its links can be
  // reversed in place.
  pin_node_t* oldest = nullptr;
  while (taken) {
    pin_node_t* next = taken->next;
    taken->next = oldest;
    oldest = taken;
    taken = next;
  }
  while (oldest) {
    pin_node_t* n = oldest;
    oldest = n->next;
    n->next = nullptr;
    n->callback.load(std::memory_order_acquire)(n);
  }
}

bool kvsync_pin_c::register_callback(pin_callback_t callback, pin_node_t* node) {
  lock_.lock();
  const bool open = !fired_.load(std::memory_order_relaxed);
  if (open) {
    node->callback.store(callback, std::memory_order_relaxed);
    node->next = head_;
    if (head_) head_->prev_link = &node->next;
    node->prev_link = &head_;
    head_ = node;
  }
  lock_.unlock();
  return open;
}

bool kvsync_pin_c::unregister_callback(pin_node_t* node) {
  lock_.lock();
  const bool linked = node->prev_link != nullptr;
  if (linked) {
    *node->prev_link = node->next;
    if (node->next) node->next->prev_link = node->prev_link;
    node->next = nullptr;
    node->prev_link = nullptr;
  }
  lock_.unlock();
  return linked;
}

bool kvsync_pin_c::is_fired() { return fired_.load(std::memory_order_acquire) != 0; }

namespace {
// The constant pins: registration works as on any pin, firing does nothing.
class kvsync_const_pin_c : public kvsync_pin_c {
 public:
  constexpr explicit kvsync_const_pin_c(bool fired) : kvsync_pin_c(fired) {}
  void fire() override {}
  void pulse() override {}
};

kvsync_const_pin_c g_never(false);
kvsync_const_pin_c g_always(true);
// Indexes 1 to 20; 3 is fired from the start, its partner 2 is not.
kvsync_pin_c g_pins[20] = {kvsync_pin_c(), kvsync_pin_c(), kvsync_pin_c(true)};
}  // namespace

pin_i* process_pin(uint32_t index) {
  kit_init();
  if (index == pin_index::never) return &g_never;
  if (index >= pin_index::always) return &g_always;
  return &g_pins[index - 1];
}

// ---- Waiting on a pin.

namespace {
struct pin_waiter_t {
  kv_gate_t gate;
  std::atomic<bool> fired{false};
};

struct fired_node_t {
  pin_node_t node;
  pin_waiter_t* waiter;
};

void note_fired(pin_node_t* node) {
  pin_waiter_t* w = reinterpret_cast<fired_node_t*>(node)->waiter;
  w->fired.store(true, std::memory_order_release);
  gate_signal(&w->gate);
  pin_node_done(node);
}
}  // namespace

bool pin_wait(pin_i* pin, pin_i* cancel, uint32_t timeout_ms) {
  pin_waiter_t w;
  fired_node_t on_pin{{}, &w};
  attach(pin, &on_pin.node, note_fired);
  gate_wait(&w.gate, cancel, timeout_ms);
  detach(pin, &on_pin.node);
  return w.fired.load(std::memory_order_acquire);
}
