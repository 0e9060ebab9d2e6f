/*
 * Tests the thread starter: thread_start_ex runs a function and then an exit callback on a new
 * thread for several stack sizes, and runs only the exit callback on the caller when creation
 * fails. Sixty short threads in a row must all run. A child process checks the exit sequence: a
 * running thread wakes at the exit_begins pin and is reaped before the threads_reaped and
 * exit_final callbacks print.
 */
#include "base/thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <thread>

#include "base/pin.h"

namespace {
// Each callback takes the next value of step, so fn_step 1 and exit_step 2 prove the function ran
// before the exit callback; note_exit fires done last so the test can wait on it.
struct run_log_t {
  std::atomic<int> step{0};
  int fn_step = 0, exit_step = 0;
  std::thread::id fn_thread, exit_thread;
  kvsync_pin_c done;
};

void note_fn(void* arg) {
  auto* log = static_cast<run_log_t*>(arg);
  log->fn_step = ++log->step;
  log->fn_thread = std::this_thread::get_id();
}

void note_exit(void* arg) {
  auto* log = static_cast<run_log_t*>(arg);
  log->exit_step = ++log->step;
  log->exit_thread = std::this_thread::get_id();
  log->done.fire();
}

TEST(Thread, RunsFunctionThenExitCallbackOnTheNewThread) {
  // A stack of 0 is tried next to the two named sizes.
  for (size_t stack : {size_t(0), kWorkerStack, kServiceStack}) {
    run_log_t log;
    ASSERT_TRUE(thread_start_ex(note_fn, &log, note_exit, &log, stack));
    ASSERT_TRUE(pin_wait(&log.done, nullptr, kWaitForever));
    EXPECT_EQ(log.fn_step, 1);
    EXPECT_EQ(log.exit_step, 2);
    EXPECT_EQ(log.fn_thread, log.exit_thread);
    EXPECT_NE(log.fn_thread, std::this_thread::get_id());
  }
}

TEST(Thread, CreationFailureRunsExitCallbackOnTheCaller) {
  run_log_t log;
  // No address space can reserve a stack of this size.
  EXPECT_FALSE(thread_start_ex(note_fn, &log, note_exit, &log, size_t(1) << 62));
  // On failure the function never runs, and the exit callback still runs once, on the calling
  // thread.
  EXPECT_EQ(log.fn_step, 0);
  EXPECT_EQ(log.exit_step, 1);
  EXPECT_EQ(log.exit_thread, std::this_thread::get_id());
}

// Finished records are reaped as new threads start; many short threads in
// a row all run.
TEST(Thread, ManyShortThreadsAllRun) {
  // Static, so the captureless lambda, which converts to a plain function pointer, can reach it.
  static std::atomic<int> ran{0};
  kvsync_pin_c all_done;
  constexpr int kThreads = 60;
  for (int i = 0; i < kThreads; ++i)
    ASSERT_TRUE(thread_start(
        [](void* pin) {
          // Only the thread whose increment reaches kThreads fires the pin.
          if (++ran == kThreads) static_cast<pin_i*>(pin)->fire();
        },
        &all_done));
  EXPECT_TRUE(pin_wait(&all_done, nullptr, kWaitForever));
}

// The exit sequence in a child process: a started thread sees pin 5, is
// reaped before pin 6 fires, and pin 7 comes last.
void say(const char* text) {
  std::fputs(text, stderr);
  std::fflush(stderr);
}

struct say_node_t {
  pin_node_t node;
  const char* text;
};

void say_node(pin_node_t* node) {
  // The cast relies on node being the first member of say_node_t.
  say(reinterpret_cast<say_node_t*>(node)->text);
  pin_node_done(node);
}

void exit_child() {
  // Static, because the callbacks run during std::exit, after this frame is gone.
  static say_node_t reaped{{}, "reaped;"}, final_pin{{}, "final;"};
  process_pin(pin_index::threads_reaped)->register_callback(say_node, &reaped.node);
  process_pin(pin_index::exit_final)->register_callback(say_node, &final_pin.node);
  thread_start_ex(
      [](void*) {
        pin_wait(process_pin(pin_index::exit_begins), nullptr, kWaitForever);
        say("saw exit;");
      },
      nullptr, [](void*) { say("thread ended;"); }, nullptr, kWorkerStack);
  std::exit(0);
}

TEST(ThreadDeathTest, ExitSequenceReapsThreadsBetweenPins) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // The anchors make stderr hold exactly these four steps, in this order.
  EXPECT_EXIT(exit_child(), testing::ExitedWithCode(0), "^saw exit;thread ended;reaped;final;$");
}
}  // namespace
