// Volume dates and the system's time stamps (100-nanosecond ticks since
// 1601-01-01 UTC, 0 for unknown).
#pragma once
#include <cstdint>

#include "base/datetime.h"

namespace IsoFs {

// Ticks of a calendar time taken as UTC; 0 for fields no calendar accepts
// (month or day 0, a day past its month's end, hour 24, year before 1601...).
int64_t ticks_from_civil(const civil_time_t& t);

// The 17-byte date: year, month, day, hour, minute, second and hundredths in
// ASCII digits, then the signed offset from UTC in 15-minute units.
int64_t ticks_from_date17(const uint8_t* date);
// The 7-byte date: years since 1900, month, day, hour, minute, second, then
// the offset as above.
int64_t ticks_from_date7(const uint8_t* date);

// The same dates written in UTC (offset 0); 0 ticks write the "unknown" form
// (all "0" digits and a zero byte for the 17-byte date, all zeros for the
// 7-byte one).
void date17_from_ticks(int64_t ticks, uint8_t* out);
void date7_from_ticks(int64_t ticks, uint8_t* out);

}  // namespace IsoFs
