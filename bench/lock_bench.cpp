// The hand-over lock against std::mutex: uncontended lock/unlock, and two
// threads contending for one lock.
#include <benchmark/benchmark.h>

#include <mutex>

#include "base/lock.h"

namespace {
kv_lock_c g_kv_lock;
std::mutex g_std_mutex;
long g_counter;

template <class Lock>
void lock_unlock(benchmark::State& state, Lock& lock) {
  for (auto _ : state) {
    lock.lock();
    benchmark::DoNotOptimize(++g_counter);
    lock.unlock();
  }
}

void BM_KvLock(benchmark::State& state) { lock_unlock(state, g_kv_lock); }
void BM_StdMutex(benchmark::State& state) { lock_unlock(state, g_std_mutex); }
}  // namespace

BENCHMARK(BM_KvLock)->Threads(1)->Threads(2)->UseRealTime();
BENCHMARK(BM_StdMutex)->Threads(1)->Threads(2)->UseRealTime();
