#include "base/worker_pool.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>
#include <thread>

#include "base/pin.h"

namespace {
struct job_t {
  std::thread::id ran_on;
  kvsync_pin_c done;
  pin_i* hold = nullptr;  // the job waits for this pin when set
};

void job(void* arg) {
  auto* j = static_cast<job_t*>(arg);
  j->ran_on = std::this_thread::get_id();
  if (j->hold) pin_wait(j->hold, nullptr, kWaitForever);
  j->done.fire();
}

TEST(WorkerPool, ParkedWorkerIsReused) {
  job_t first, second;
  ASSERT_TRUE(run_on_worker(job, &first));
  ASSERT_TRUE(pin_wait(&first.done, nullptr, kWaitForever));
  // The worker parks right after its job; give it that moment.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_TRUE(run_on_worker(job, &second));
  ASSERT_TRUE(pin_wait(&second.done, nullptr, kWaitForever));
  EXPECT_EQ(first.ran_on, second.ran_on);
}

TEST(WorkerPool, BusyWorkersMeanNewThreads) {
  constexpr int kJobs = 5;
  kvsync_pin_c release;
  job_t jobs[kJobs];
  for (job_t& j : jobs) {
    j.hold = &release;
    ASSERT_TRUE(run_on_worker(job, &j));
  }
  release.fire();
  std::set<std::thread::id> threads;
  for (job_t& j : jobs) {
    ASSERT_TRUE(pin_wait(&j.done, nullptr, kWaitForever));
    threads.insert(j.ran_on);
  }
  EXPECT_EQ(threads.size(), size_t(kJobs));
}

// Exit with parked workers and one still busy: the busy job finishes, every
// worker ends, and the process exits instead of waiting forever.
void exit_with_workers() {
  static job_t parked;
  run_on_worker(job, &parked);
  pin_wait(&parked.done, nullptr, kWaitForever);
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  run_on_worker(
      [](void*) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
        std::fputs("busy job done", stderr);
      },
      nullptr);
  std::exit(0);
}

TEST(WorkerPoolDeathTest, ExitEndsParkedAndBusyWorkers) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(exit_with_workers(), testing::ExitedWithCode(0), "busy job done");
}
}  // namespace
