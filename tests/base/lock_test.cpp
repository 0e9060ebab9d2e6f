#include "base/lock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "base/pin.h"

namespace {
void pause_ms(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

TEST(Lock, HandsOverInArrivalOrder) {
  kv_lock_c lock;
  std::vector<int> order;
  lock.lock();
  std::vector<std::thread> threads;
  for (int id = 1; id <= 3; ++id) {
    threads.emplace_back([&, id] {
      lock.lock();
      order.push_back(id);
      lock.unlock();
    });
    pause_ms(100);  // let this thread queue up before the next one comes
  }
  lock.unlock();
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Each kind of lock keeps a plain counter consistent under contention.
TEST(Lock, MutualExclusionUnderContention) {
  static kv_lock_c plain;
  static kv_rlock_c recursive;
  static int anchor;
  struct {
    const char* name;
    void (*lock)();
    void (*unlock)();
  } kinds[] = {
      {"lock", [] { plain.lock(); }, [] { plain.unlock(); }},
      {"recursive", [] { recursive.lock(); recursive.lock(); }, [] { recursive.unlock(); recursive.unlock(); }},
      {"address", [] { lock_address(&anchor); }, [] { unlock_address(&anchor); }},
  };
  for (auto& kind : kinds) {
    constexpr int kThreads = 4, kRounds = 20000;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
      threads.emplace_back([&] {
        for (int i = 0; i < kRounds; ++i) {
          kind.lock();
          ++counter;
          kind.unlock();
        }
      });
    for (auto& t : threads) t.join();
    EXPECT_EQ(counter, long(kThreads) * kRounds) << kind.name;
  }
}

TEST(Lock, RecursiveReleasesAtOutermostUnlock) {
  kv_rlock_c lock;
  std::atomic<bool> other_has_it{false};
  lock.lock();
  lock.lock();
  std::thread other([&] {
    lock.lock();
    other_has_it = true;
    lock.unlock();
  });
  lock.unlock();
  pause_ms(50);
  EXPECT_FALSE(other_has_it);  // still held once
  lock.unlock();
  other.join();
  EXPECT_TRUE(other_has_it);
}

TEST(Semaphore, CountsUnitsAndTimesOut) {
  kv_sem_c sem(2);
  EXPECT_TRUE(sem.wait(nullptr, 0));
  EXPECT_TRUE(sem.wait(nullptr, 0));
  EXPECT_FALSE(sem.wait(nullptr, 0));
  EXPECT_FALSE(sem.wait(nullptr, 30));
  // A waiter that gave up took no unit: one post serves exactly one wait.
  sem.post();
  EXPECT_TRUE(sem.wait(nullptr, 0));
  EXPECT_FALSE(sem.wait(nullptr, 0));
}

TEST(Semaphore, CancelEndsTheWait) {
  kv_sem_c sem;
  kvsync_pin_c cancel;
  EXPECT_FALSE(sem.wait(process_pin(pin_index::always), kWaitForever));
  std::thread canceller([&] {
    pause_ms(20);
    cancel.fire();
  });
  EXPECT_FALSE(sem.wait(&cancel, kWaitForever));
  canceller.join();
  sem.post();
  EXPECT_TRUE(sem.wait(&cancel, 0));  // the fast path takes a unit even so
}

TEST(Semaphore, WaitersServedOldestFirst) {
  kv_sem_c sem;
  std::vector<int> order;
  std::atomic<int> served{0};
  std::vector<std::thread> threads;
  for (int id = 1; id <= 3; ++id) {
    threads.emplace_back([&, id] {
      ASSERT_TRUE(sem.wait(nullptr, kWaitForever));
      order.push_back(id);
      ++served;
    });
    pause_ms(100);
  }
  for (int i = 1; i <= 3; ++i) {
    sem.post();  // one at a time, each after the previous waiter is done
    while (served.load() < i) pause_ms(5);
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(order, (std::vector<int>{1, 2, 3}));
}

// Producers and consumers, some of whom give up on timeouts; every unit is
// taken exactly once.
TEST(Semaphore, UnitsConservedUnderContention) {
  constexpr int kUnits = 20000;
  kv_sem_c sem;
  std::atomic<int> taken{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t)
    threads.emplace_back([&] {
      for (int i = 0; i < kUnits / 2; ++i) sem.post();
    });
  for (int t = 0; t < 3; ++t)
    threads.emplace_back([&] {
      while (taken.load() < kUnits)
        if (sem.wait(nullptr, 1)) ++taken;
    });
  for (auto& t : threads) t.join();
  EXPECT_EQ(taken.load(), kUnits);
  EXPECT_FALSE(sem.wait(nullptr, 0));
}
}  // namespace
