#include "base/datetime.h"

namespace {
constexpr uint64_t kUnitsPerDay = 86400 * kUnitsPerSecond;
constexpr uint64_t kMillisecondsPerDay = 86400000;
// 1601-01-01 lies 306 days after 1600-03-01. Counting years from March puts
// the leap day at the end of each year, so the cycles below need no special
// case for February.
constexpr uint64_t kMarchShift = 306;
constexpr uint64_t kDaysPer400Years = 146097;
constexpr uint64_t kDaysPerCentury = 36524;
constexpr uint64_t kDaysPer4Years = 1461;
constexpr uint64_t kDaysPerYear = 365;

// Whole cycles of `length` days in *days; the last cycle of a group may be
// one day longer, so at most `last` whole cycles are taken.
uint64_t take_cycles(uint64_t* days, uint64_t length, uint64_t last) {
  uint64_t n = *days / length;
  if (n > last) n = last;
  *days -= n * length;
  return n;
}
}  // namespace

civil_time_t civil_from_units(uint64_t units) {
  civil_time_t t{};
  uint64_t days = units / kUnitsPerDay + kMarchShift;
  uint64_t year = 1600 + 400 * take_cycles(&days, kDaysPer400Years, UINT64_MAX);
  year += 100 * take_cycles(&days, kDaysPerCentury, 3);
  year += 4 * take_cycles(&days, kDaysPer4Years, UINT64_MAX);
  year += take_cycles(&days, kDaysPerYear, 3);
  // Months from March follow a 153-day pattern of five months (31 30 31 30 31).
  const uint64_t month_from_march = (5 * days + 2) / 153;
  t.day = uint32_t(days - (153 * month_from_march + 2) / 5 + 1);
  t.month = uint32_t(month_from_march < 10 ? month_from_march + 3 : month_from_march - 9);
  t.year = uint32_t(t.month <= 2 ? year + 1 : year);

  const uint64_t ms = units / 10000 % kMillisecondsPerDay;
  t.hour = uint32_t(ms / 3600000);
  t.minute = uint32_t(ms / 60000 % 60);
  t.second = uint32_t(ms / 1000 % 60);
  t.millisecond = uint32_t(ms % 1000);
  return t;
}

uint64_t units_from_unix_seconds(int64_t seconds) {
  return (uint64_t(seconds) + kUnixEpochSeconds) * kUnitsPerSecond;
}
