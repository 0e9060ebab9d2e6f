// Clocks and sleeping on posix.
#include <ctime>

#include "base/clock.h"

namespace {
constexpr int64_t kUnixEpochIn1601Units = 116444736000000000;  // 1970-01-01 as a file time
}

uint64_t tick_count() {
  timespec t;
  clock_gettime(CLOCK_BOOTTIME, &t);
  return uint64_t(t.tv_sec) * 1000 + uint64_t(t.tv_nsec) / 1000000;
}

int64_t system_time() {
  timespec t;
  clock_gettime(CLOCK_REALTIME, &t);
  // Unix time in 100 ns units, shifted to the 1601 epoch used by file times.
  return kUnixEpochIn1601Units + int64_t(t.tv_sec) * 10000000 + t.tv_nsec / 100;
}

void delay_ms(uint32_t ms) {
  if (ms >= kDelayForever) {
    for (;;) {
      timespec day{86400, 0};
      nanosleep(&day, nullptr);
    }
  }
  timespec left{time_t(ms / 1000), long(ms % 1000) * 1000000};
  // nanosleep stores the unslept time in left, so a sleep cut short by a signal resumes for the
  // rest.
  while (nanosleep(&left, &left) != 0) {
  }
}
