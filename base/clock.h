// Time: the 64-bit millisecond tick count that due times and timeouts use,
// the system time in file-time units, and the alertable delay.
#pragma once
#include <cstdint>

#include "base/lock.h"

// Milliseconds since system start.
uint64_t tick_count();
// The current UTC time in 100-nanosecond intervals since 1601-01-01.
int64_t system_time();
// Alertable sleep; kDelayForever (2147483647) or more never returns.
constexpr uint32_t kDelayForever = 2147483647;
void delay_ms(uint32_t ms);

// Extends a 32-bit millisecond count, which wraps every 49.7 days, to 64
// bits: the high part advances by 2^31 whenever the count's top bit changes,
// so readings must come at least once every 24.8 days.
class tick_extender_c {
 public:
  uint64_t extend(uint32_t low);

 private:
  kv_lock_c lock_;
  uint64_t high_ = 0;
  uint32_t top_ = 0;
};
