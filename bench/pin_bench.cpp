// Pins against the standard library's condition variable: registering and
// unregistering a callback (what every cancellable wait does up front)
// against notifying a condition variable under its mutex, and a full wake-up
// round trip between two threads through semaphores against mutex plus
// condition variable.
#include <benchmark/benchmark.h>

#include <condition_variable>
#include <mutex>
#include <thread>

#include "base/lock.h"
#include "base/pin.h"

namespace {
void noop(pin_node_t* node) { pin_node_done(node); }

void BM_PinRegisterUnregister(benchmark::State& state) {
  kvsync_pin_c pin;
  pin_node_t node;
  for (auto _ : state) {
    pin.register_callback(noop, &node);
    benchmark::DoNotOptimize(pin.unregister_callback(&node));
  }
}

void BM_StdCvNotifyUnderMutex(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  bool flag = false;
  for (auto _ : state) {
    std::lock_guard<std::mutex> hold(m);
    flag = !flag;
    cv.notify_all();
  }
  benchmark::DoNotOptimize(flag);
}

// One round trip: main posts to the partner, the partner posts back.
void BM_SemaphorePingPong(benchmark::State& state) {
  kv_sem_c ping, pong;
  kvsync_pin_c stop;
  std::thread partner([&] {
    while (ping.wait(&stop, kWaitForever)) pong.post();
  });
  for (auto _ : state) {
    ping.post();
    pong.wait(nullptr, kWaitForever);
  }
  stop.fire();
  partner.join();
}

void BM_StdCvPingPong(benchmark::State& state) {
  std::mutex m;
  std::condition_variable cv;
  int turn = 0;  // 1: partner's turn, 0: main's turn, -1: stop
  std::thread partner([&] {
    std::unique_lock<std::mutex> hold(m);
    for (;;) {
      cv.wait(hold, [&] { return turn != 0; });
      if (turn < 0) return;
      turn = 0;
      cv.notify_all();
    }
  });
  for (auto _ : state) {
    std::unique_lock<std::mutex> hold(m);
    turn = 1;
    cv.notify_all();
    cv.wait(hold, [&] { return turn == 0; });
  }
  {
    std::lock_guard<std::mutex> hold(m);
    turn = -1;
  }
  cv.notify_all();
  partner.join();
}
}  // namespace

BENCHMARK(BM_PinRegisterUnregister);
BENCHMARK(BM_StdCvNotifyUnderMutex);
BENCHMARK(BM_SemaphorePingPong)->UseRealTime();
BENCHMARK(BM_StdCvPingPong)->UseRealTime();
