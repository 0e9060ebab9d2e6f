/*
 * Exercises kvsync_pin_c: a fired flag plus a list of registered callback nodes that fire runs
 * once, oldest first, while pulse releases whoever waits at that moment without leaving the flag
 * set. pin_wait blocks on one pin with an optional cancel pin and a timeout, and returns true only
 * when the first pin ended the wait. process_pin maps an index to a process-wide pin, several of
 * which start already fired. Tests move from single-threaded registration to cross-thread wakeups
 * and a stress run meant for ThreadSanitizer.
 */
#include "base/pin.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// pin_node_t is the first member, so the pin_node_t pointer handed to the callback can be cast
// back to the whole struct, as log_and_done does.
struct order_node_t {
  pin_node_t node;
  int id;
  std::vector<int>* log;
};

void log_and_done(pin_node_t* node) {
  auto* n = reinterpret_cast<order_node_t*>(node);
  n->log->push_back(n->id);
  pin_node_done(node);
}

TEST(Pin, RegistrationFollowsTheFiredFlag) {
  kvsync_pin_c pin;
  std::vector<int> log;
  // All four nodes write to one log, so the test can check both which callbacks ran and in what
  // order.
  order_node_t a{{}, 1, &log}, b{{}, 2, &log}, c{{}, 3, &log}, late{{}, 4, &log};
  ASSERT_TRUE(pin.register_callback(log_and_done, &a.node));
  ASSERT_TRUE(pin.register_callback(log_and_done, &b.node));
  ASSERT_TRUE(pin.register_callback(log_and_done, &c.node));
  EXPECT_TRUE(pin.unregister_callback(&b.node));
  // The first unregister already took b off the list, so a second one finds nothing and returns
  // false.
  EXPECT_FALSE(pin.unregister_callback(&b.node));

  pin.fire();
  pin.fire();  // a second fire runs nothing again
  EXPECT_EQ(log, (std::vector<int>{1, 3}));  // oldest registration first
  EXPECT_TRUE(pin.is_fired());
  EXPECT_FALSE(pin.unregister_callback(&a.node));  // taken by the fire
  // Firing also clears the node's atomic callback pointer to null.
  EXPECT_EQ(a.node.callback.load(), nullptr);
  // Registration on an already fired pin is refused with false instead of running the callback.
  EXPECT_FALSE(pin.register_callback(log_and_done, &late.node));
  EXPECT_EQ(log.size(), 2u);  // a refused registration runs nothing
}

TEST(Pin, ProcessPins) {
  struct {
    uint32_t index;
    bool fired;
  } cases[] = {{0, false}, {2, false}, {3, true}, {21, true}, {50, true}};
  for (auto& c : cases) EXPECT_EQ(process_pin(c.index)->is_fired(), c.fired) << c.index;
  // Index 50 yields the same pin object as 21, while 20 and 21 are distinct.
  EXPECT_EQ(process_pin(50), process_pin(21));
  EXPECT_NE(process_pin(20), process_pin(21));
  process_pin(0)->fire();
  // The test expects pin 0 to read as unfired even after fire().
  EXPECT_FALSE(process_pin(0)->is_fired());
  process_pin(21)->pulse();
  // Pulsing a pin that is already fired leaves it fired.
  EXPECT_TRUE(process_pin(21)->is_fired());
}

// Waits that end before sleeping: an infinite timeout would hang if they slept.
TEST(PinWait, FiredPinsEndTheWaitAtOnce) {
  struct {
    bool pin_fired, cancel_fired, result;
  } cases[] = {{true, false, true}, {false, true, false}, {true, true, true}};
  for (auto& c : cases) {
    kvsync_pin_c pin(c.pin_fired), cancel(c.cancel_fired);
    // The third case shows that a fired pin wins over a fired cancel: the result is true.
    EXPECT_EQ(pin_wait(&pin, &cancel, kWaitForever), c.result);
  }
  kvsync_pin_c pin;
  // The always pin is already fired, so as a cancel it ends the wait at once with false.
  EXPECT_FALSE(pin_wait(&pin, process_pin(pin_index::always), kWaitForever));
  // Timeout 0 returns false without blocking; 30 returns false once the timeout passes.
  EXPECT_FALSE(pin_wait(&pin, nullptr, 0));
  EXPECT_FALSE(pin_wait(&pin, nullptr, 30));
}

TEST(PinWait, WokenByPinOrCancelFromAnotherThread) {
  for (bool by_cancel : {false, true}) {
    kvsync_pin_c pin, cancel;
    std::thread firer([&] {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      (by_cancel ? cancel : pin).fire();
    });
    // The result tells which pin woke the wait: true for pin, false for cancel.
    EXPECT_EQ(pin_wait(&pin, &cancel, kWaitForever), !by_cancel);
    firer.join();
  }
}

TEST(PinWait, PulseReleasesOnlyCurrentWaiters) {
  kvsync_pin_c pin;
  std::atomic<int> released{0};
  std::vector<std::thread> waiters;
  for (int i = 0; i < 3; ++i)
    waiters.emplace_back([&] {
      if (pin_wait(&pin, nullptr, kWaitForever)) ++released;
    });
  // Pulse until all three were waiting at a pulse; each pulse releases only
  // those registered at that moment.
  while (released < 3) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    pin.pulse();
  }
  for (auto& t : waiters) t.join();
  EXPECT_FALSE(pin.is_fired());
  // Since pulse left the flag clear, a new waiter blocks until its 20 ms timeout and gets false.
  EXPECT_FALSE(pin_wait(&pin, nullptr, 20));  // a later waiter blocks
}

// Many threads fire, pulse and wait on shared pins; run under ThreadSanitizer.
TEST(PinWait, ConcurrentFiresAndWaits) {
  constexpr int kRounds = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < kRounds; ++i) {
        // Fresh pins each round, so every wait starts with both unfired.
        kvsync_pin_c pin, cancel;
        // (i + t) % 2 alternates which pin the helper thread fires, across rounds and across
        // threads.
        std::thread other([&] { ((i + t) % 2 ? pin : cancel).fire(); });
        const bool woke = pin_wait(&pin, &cancel, kWaitForever);
        other.join();
        // The wait must report true exactly when pin, not cancel, was the one fired.
        EXPECT_EQ(woke, pin.is_fired());
      }
    });
  for (auto& t : threads) t.join();
}
}  // namespace
