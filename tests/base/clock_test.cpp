/*
 * Checks that tick_extender_c widens a wrapping 32-bit tick count into a 64-bit one, and that the
 * system clock and tick counter give plausible readings.
 */
#include "base/clock.h"

#include <gtest/gtest.h>

TEST(Clock, TickExtenderCarriesOverWraps) {
  struct {
    uint32_t low;
    uint64_t expected;
  } readings[] = {
      {0x00000010, 0x000000010},         {0x7FFFFFFF, 0x07FFFFFFF},
      {0x80000000, 0x080000000},         {0xFFFFFFF0, 0x0FFFFFFF0},
      {0x00000005, 0x100000005},         // the 32-bit count wrapped
      {0x90000000, 0x190000000},         {0x00000000, 0x200000000},
  };
  tick_extender_c extender;
  // One extender sees all the readings in order, so its state carries over. After 0xFFFFFFF0 the
  // smaller reading 5 counts as one wrap, giving 0x100000005.
  for (auto& r : readings) EXPECT_EQ(extender.extend(r.low), r.expected) << std::hex << r.low;
}

TEST(Clock, TimesAreSane) {
  const int64_t year_2024 = 133485408000000000;  // 2024-01-01 in 100 ns since 1601
  const int64_t year_2100 = 157469184000000000;
  const int64_t now = system_time();
  EXPECT_GT(now, year_2024);
  EXPECT_LT(now, year_2100);
  const uint64_t before = tick_count();
  delay_ms(30);
  EXPECT_GE(tick_count() - before, 10u);  // ticks may be 16 ms coarse
}
