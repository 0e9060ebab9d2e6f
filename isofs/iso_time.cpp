/*
 * Converts between the volume's 17-byte and 7-byte dates and 100-nanosecond ticks since 1601.
 * Reading puts the fields into a civil_time_t and passes it to ticks_from_civil, which returns 0
 * for any field out of range. apply_zone then subtracts the recorded UTC offset. Writing goes
 * through civil_from_units and always records offset 0.
 */
#include "isofs/iso_time.h"

#include <cstdio>
#include <cstring>

namespace IsoFs {

namespace {
// A tick is 100 ns, so 10000 ticks make one millisecond.
constexpr int64_t kTicksPerMs = 10000;
constexpr int64_t kTicksPerQuarterHour = 15 * 60 * kUnitsPerSecond;

bool leap(uint32_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

uint32_t days_in_month(uint32_t y, uint32_t m) {
  static const uint8_t days[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && leap(y) ? 29 : days[m - 1];
}

// Days from 1601-01-01 to the first day of the civil date's month (March-based years).
int64_t days_since_1601(uint32_t y, uint32_t m, uint32_t d) {
  // January and February count as months 10 and 11 of the previous year, which puts the leap day
  // at the end of a counted year. Example: 1601-03-01 gives era_year 1, day_of_year 0 and days
  // 365, and the function returns 59, which is 31 + 28.
  const int64_t year = m <= 2 ? int64_t{y} - 1 : int64_t{y};
  const int64_t era_year = year - 1600;  // years since 1600-03-01
  const int64_t month_from_march = m <= 2 ? m + 9 : m - 3;
  const int64_t day_of_year = (153 * month_from_march + 2) / 5 + d - 1;
  const int64_t days = era_year * 365 + era_year / 4 - era_year / 100 + era_year / 400 + day_of_year;
  // 306 is the number of days from 1600-03-01 to 1601-01-01, so 1601-01-01 comes out as 0.
  return days - 306;
}

// The signed offset from UTC, in 15-minute units.
int64_t zone_ticks(uint8_t raw) { return static_cast<int8_t>(raw) * kTicksPerQuarterHour; }

int64_t apply_zone(int64_t ticks, uint8_t raw) {
  // A date that ticks_from_civil rejected stays 0 instead of becoming the bare offset. The offset
  // is subtracted: offset 4 (one hour ahead) at 13:00 gives 12:00 UTC.
  return ticks == 0 || ticks == -1 ? ticks : ticks - zone_ticks(raw);
}

// Decimal value of n ASCII digits; UINT32_MAX when one is not a digit.
uint32_t digits(const uint8_t* p, int n) {
  uint32_t v = 0;
  for (int i = 0; i < n; ++i) {
    // UINT32_MAX fails every range check in ticks_from_civil, so a single non-digit makes the
    // whole date 0.
    if (p[i] < '0' || p[i] > '9') return UINT32_MAX;
    v = v * 10 + (p[i] - '0');
  }
  return v;
}
}  // namespace

int64_t ticks_from_civil(const civil_time_t& t) {
  // The || chain checks the month before days_in_month runs, because days_in_month indexes its
  // table by month - 1.
  if (t.year < 1601 || t.year > 30827 || t.month < 1 || t.month > 12 || t.day < 1 ||
      t.day > days_in_month(t.year, t.month) || t.hour > 23 || t.minute > 59 || t.second > 59 ||
      t.millisecond > 999)
    return 0;
  const int64_t seconds = days_since_1601(t.year, t.month, t.day) * 86400 + t.hour * 3600 + t.minute * 60 + t.second;
  return seconds * int64_t{kUnitsPerSecond} + t.millisecond * kTicksPerMs;
}

int64_t ticks_from_date17(const uint8_t* d) {
  const civil_time_t t{digits(d, 4), digits(d + 4, 2), digits(d + 6, 2), digits(d + 8, 2),
                       digits(d + 10, 2), digits(d + 12, 2), 0};
  const uint32_t hundredths = digits(d + 14, 2);
  civil_time_t with_ms = t;
  // Hundredths become milliseconds. A non-digit stays UINT32_MAX so that the millisecond check
  // rejects it.
  with_ms.millisecond = hundredths == UINT32_MAX ? UINT32_MAX : hundredths * 10;
  return apply_zone(ticks_from_civil(with_ms), d[16]);
}

int64_t ticks_from_date7(const uint8_t* d) {
  // The 7-byte form is binary, not ASCII: year byte 99 means 1999. Its values reach
  // ticks_from_civil's range checks unchanged.
  const civil_time_t t{1900u + d[0], d[1], d[2], d[3], d[4], d[5], 0};
  return apply_zone(ticks_from_civil(t), d[6]);
}

void date17_from_ticks(int64_t ticks, uint8_t* out) {
  // Zero or negative ticks write the unknown form: sixteen '0' digits and a zero offset byte.
  if (ticks <= 0) {
    std::memset(out, '0', 16);
    out[16] = 0;
    return;
  }
  const civil_time_t t = civil_from_units(static_cast<uint64_t>(ticks));
  char text[80];
  // year % 10000 keeps the year to four digits. Only the first 16 characters are copied, and
  // out[16] then takes the zero offset.
  std::snprintf(text, sizeof text, "%04u%02u%02u%02u%02u%02u%02u", t.year % 10000, t.month, t.day, t.hour,
                t.minute, t.second, t.millisecond / 10);
  std::memcpy(out, text, 16);
  out[16] = 0;
}

void date7_from_ticks(int64_t ticks, uint8_t* out) {
  std::memset(out, 0, 7);
  if (ticks <= 0) return;
  const civil_time_t t = civil_from_units(static_cast<uint64_t>(ticks));
  // Years outside 1900 to 2155 do not fit the year byte, so the output stays all zeros, which is
  // the unknown form.
  if (t.year < 1900 || t.year > 1900 + 255) return;
  const uint32_t fields[6] = {t.year - 1900, t.month, t.day, t.hour, t.minute, t.second};
  for (int i = 0; i < 6; ++i) out[i] = static_cast<uint8_t>(fields[i]);
}

}  // namespace IsoFs
