// Arming and disarming an alarm record, with an empty set and with many
// records pending (the set is an ordered index, so cost grows with its depth).
#include <benchmark/benchmark.h>

#include <vector>

#include "base/alarm.h"
#include "base/clock.h"

namespace {
constexpr uint64_t kHour = 3600 * 1000;

void done(alarm_rec_t* rec) { alarm_done(rec); }

void BM_AlarmArmDisarm(benchmark::State& state) {
  const auto pending = size_t(state.range(0));
  const uint64_t now = tick_count();
  // Pending records are due earlier than the measured one, so arming it
  // never has to wake the alarm thread.
  std::vector<alarm_rec_t> others(pending + 1);
  for (size_t i = 0; i < others.size(); ++i) alarm_arm(&others[i], done, now + kHour + i);
  alarm_rec_t rec;
  uint64_t due = now + 2 * kHour;
  for (auto _ : state) {
    alarm_arm(&rec, done, due++);
    benchmark::DoNotOptimize(alarm_disarm(&rec));
  }
  for (alarm_rec_t& r : others) alarm_disarm(&r);
}
}  // namespace

BENCHMARK(BM_AlarmArmDisarm)->Arg(0)->Arg(1000)->Arg(100000);
