// Locks: the lock with first-come hand-over, the recursive lock, the 16
// process-wide address locks for one-time initialisations, and the counting
// semaphore with cancellation. A zero-filled object of each is ready to use;
// none needs destroying. An uncontended lock costs one compare-exchange.
#pragma once
#include <atomic>
#include <cstdint>

class pin_i;

// A timeout that never elapses; every timeout above 2147483646 ms is one.
constexpr uint32_t kWaitForever = 0xFFFFFFFF;

// The word is 0 when free, the owner's tag when held without waiters, and
// otherwise the address of the newest waiter record; each record links to
// the next older one, the oldest to the owner's tag. Unlock hands the lock to
// the oldest waiter, so waiters get it in arrival order.
class kv_lock_c {
 public:
  constexpr kv_lock_c() = default;
  kv_lock_c(const kv_lock_c&) = delete;
  kv_lock_c& operator=(const kv_lock_c&) = delete;
  void lock();
  void unlock();

 private:
  std::atomic<uint64_t> word_{0};
};

// The owner may lock again; only the outermost unlock releases.
class kv_rlock_c {
 public:
  constexpr kv_rlock_c() = default;
  void lock();
  void unlock();

 private:
  kv_lock_c lock_;
  std::atomic<uint64_t> owner_{0};
  uint32_t count_ = 0;
};

// One of 16 process-wide locks, chosen by a hash of the address.
void lock_address(const void* address);
void unlock_address(const void* address);

// The count is negative while threads wait (minus their number); waiters are
// served oldest first.
class kv_sem_c {
 public:
  constexpr explicit kv_sem_c(int32_t initial = 0) : count_(initial) {}
  void post();
  // True when a unit was taken; false when cancel fired or the timeout
  // (milliseconds; above 2147483646 infinite) elapsed. cancel may be null.
  bool wait(pin_i* cancel, uint32_t timeout_ms);

 private:
  struct waiter_t;
  void enqueue(waiter_t* w);
  void dequeue(waiter_t* w);

  std::atomic<int32_t> count_;
  kv_lock_c lock_;
  waiter_t* first_ = nullptr;
  waiter_t* last_ = nullptr;
};
