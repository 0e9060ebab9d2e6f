// The hand-over lock, the recursive lock, address locks and the semaphore.
#include "base/lock.h"

#include "base/kit_sys.h"
#include "base/pin.h"

namespace {
// Thread tags are odd, waiter records (aligned) even, so the lock word
// always says which it holds.
uint64_t my_tag() { return (sys_thread_id() << 1) | 1; }

struct lock_waiter_t {
  uint64_t tag;
  std::atomic<uint64_t> link;  // next older record, or the owner's tag
  kv_gate_t gate;
};
}  // namespace

void kv_lock_c::lock() {
  const uint64_t me = my_tag();
  uint64_t seen = 0;
  if (word_.compare_exchange_strong(seen, me, std::memory_order_acquire)) return;
  lock_waiter_t rec{me, {}, {}};
  for (;;) {
    if (seen == 0) {
      if (word_.compare_exchange_weak(seen, me, std::memory_order_acquire)) return;
      continue;
    }
    rec.link.store(seen, std::memory_order_relaxed);
    if (word_.compare_exchange_weak(seen, reinterpret_cast<uint64_t>(&rec), std::memory_order_acq_rel))
      break;
  }
  // The unlocker makes us owner before it signals.
  gate_wait(&rec.gate, nullptr, kWaitForever);
}

void kv_lock_c::unlock() {
  const uint64_t me = my_tag();
  uint64_t seen = me;
  for (;;) {
    if (seen == me) {
      // On failure the newest waiter record is read, so acquire as well.
      if (word_.compare_exchange_weak(seen, 0, std::memory_order_acq_rel)) return;
      continue;
    }
    // Walk from the newest waiter to the oldest, whose link is our tag.
    std::atomic<uint64_t>* to_oldest = &word_;
    auto* oldest = reinterpret_cast<lock_waiter_t*>(seen);
    for (uint64_t next; (next = oldest->link.load(std::memory_order_acquire)) != me;) {
      to_oldest = &oldest->link;
      oldest = reinterpret_cast<lock_waiter_t*>(next);
    }
    if (to_oldest == &word_) {
      // Only the word can change under us: a new waiter may be pushing.
      if (!word_.compare_exchange_strong(seen, oldest->tag, std::memory_order_acq_rel)) continue;
    } else {
      to_oldest->store(oldest->tag, std::memory_order_release);
    }
    gate_signal(&oldest->gate);
    return;
  }
}

void kv_rlock_c::lock() {
  const uint64_t me = sys_thread_id();
  if (owner_.load(std::memory_order_relaxed) == me) {
    ++count_;
    return;
  }
  lock_.lock();
  owner_.store(me, std::memory_order_relaxed);
  count_ = 1;
}

void kv_rlock_c::unlock() {
  if (--count_) return;
  owner_.store(0, std::memory_order_relaxed);
  lock_.unlock();
}

namespace {
kv_lock_c g_address_locks[16];

kv_lock_c& address_lock(const void* address) {
  auto a = reinterpret_cast<uintptr_t>(address);
  a ^= a >> 4;
  a ^= a >> 8;
  a ^= a >> 16;
  return g_address_locks[a & 15];
}
}  // namespace

void lock_address(const void* address) { address_lock(address).lock(); }
void unlock_address(const void* address) { address_lock(address).unlock(); }

struct kv_sem_c::waiter_t {
  waiter_t* prev;
  waiter_t* next;
  kv_gate_t gate;
  bool granted;
};

void kv_sem_c::enqueue(waiter_t* w) {
  w->prev = last_;
  (last_ ? last_->next : first_) = w;
  last_ = w;
}

void kv_sem_c::dequeue(waiter_t* w) {
  (w->prev ? w->prev->next : first_) = w->next;
  (w->next ? w->next->prev : last_) = w->prev;
}

void kv_sem_c::post() {
  int32_t seen = count_.load(std::memory_order_relaxed);
  while (seen >= 0)
    if (count_.compare_exchange_weak(seen, seen + 1, std::memory_order_release)) return;
  lock_.lock();
  if (count_.fetch_add(1, std::memory_order_acq_rel) < 0) {
    waiter_t* w = first_;
    dequeue(w);
    w->granted = true;
    gate_signal(&w->gate);
  }
  lock_.unlock();
}

bool kv_sem_c::wait(pin_i* cancel, uint32_t timeout_ms) {
  int32_t seen = count_.load(std::memory_order_relaxed);
  while (seen > 0)
    if (count_.compare_exchange_weak(seen, seen - 1, std::memory_order_acquire)) return true;
  lock_.lock();
  if (count_.fetch_sub(1, std::memory_order_acq_rel) > 0) {
    lock_.unlock();
    return true;
  }
  waiter_t w{};
  enqueue(&w);
  lock_.unlock();
  gate_wait(&w.gate, cancel, timeout_ms);
  lock_.lock();
  const bool granted = w.granted;
  if (!granted) {
    dequeue(&w);
    count_.fetch_add(1, std::memory_order_relaxed);  // give the unit back
  }
  lock_.unlock();
  return granted;
}
