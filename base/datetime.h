// Calendar fields from the system's time stamps: 100-nanosecond units since
// 1601-01-01 00:00:00 on the proleptic Gregorian calendar. No time zone is
// applied; the fields show the stamp as it is.
#pragma once
#include <cstdint>

constexpr uint64_t kUnitsPerSecond = 10000000;
// Seconds from 1601-01-01 to 1970-01-01.
constexpr uint64_t kUnixEpochSeconds = 11644473600;

struct civil_time_t {
  uint32_t year, month, day, hour, minute, second, millisecond;
};

civil_time_t civil_from_units(uint64_t units);
// Seconds since 1970-01-01 as units since 1601; arithmetic wraps modulo 2^64.
uint64_t units_from_unix_seconds(int64_t seconds);
