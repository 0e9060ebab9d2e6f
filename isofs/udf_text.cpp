/*
 * Turns UDF text and time fields into the reader's forms. udf_timestamp converts a 12-byte
 * timestamp to ticks. udf_label and udf_identifier decode compressed Unicode through units_of into
 * UTF-16 units, then into UTF-8.
 */
#include "isofs/udf_text.h"

#include <cstring>

#include "base/str.h"
#include "isofs/ansi_text.h"
#include "isofs/iso_time.h"

namespace IsoFs {

namespace {

constexpr int64_t kTicksPerMinute = 60 * int64_t{kUnitsPerSecond};
// The zone value that says no zone was recorded.
constexpr int kNoZone = -2047;

// Code units of a compressed Unicode run: 8 takes bytes, 16 big-endian
// pairs, anything else bytes in the active code page.
size_t units_of(uint8_t compression, const uint8_t* p, size_t n, char16_t* out, size_t cap) {
  if (compression == 16) {
    size_t count = 0;
    // An odd trailing byte is dropped: n of 7 gives 3 units, each with its high byte first.
    for (; count < n / 2 && count < cap; ++count) out[count] = char16_t(p[2 * count] << 8 | p[2 * count + 1]);
    return count;
  }
  if (compression == 8) {
    size_t count = 0;
    for (; count < n && count < cap; ++count) out[count] = p[count];
    return count;
  }
  return ansi_to_utf16(p, n, out, cap);
}

}  // namespace

int64_t udf_timestamp(const uint8_t* ts) {
  const uint16_t type_zone = uint16_t(ts[0] | ts[1] << 8);
  const int16_t year = int16_t(ts[2] | ts[3] << 8);
  // A year below zero is clamped to 0. The last field is milliseconds: 45 centiseconds and 73
  // hundreds of microseconds give 450 + 7 = 457.
  const civil_time_t t{year < 0 ? 0u : uint32_t(year), ts[4], ts[5], ts[6], ts[7], ts[8],
                       uint32_t(ts[9]) * 10 + ts[10] / 10};
  const int64_t ticks = ticks_from_civil(t);
  // A zero result stays 0 and is not shifted by a zone. Any type other than 1 keeps its ticks
  // unchanged.
  if (ticks == 0 || type_zone >> 12 != 1) return ticks;
  int zone = type_zone & 0xFFF;
  // Sign-extends the 12-bit zone, counted in minutes: 0xFC4 gives -60, so an hour is added.
  if (zone & 0x800) zone -= 0x1000;
  return zone == kNoZone ? ticks : ticks - zone * kTicksPerMinute;
}

void udf_label(const uint8_t* field, size_t n, char* label) {
  // For example, n of 32 with a used length of 12 decodes the 11 bytes after the compression byte.
  size_t used = field[n - 1];
  if (used == 0) return;
  if (used > n - 1) used = n - 1;
  constexpr size_t kLabelUnits = 49;
  char16_t units[kLabelUnits];
  size_t count = units_of(field[0], field + 1, used - 1, units, kLabelUnits);
  // Cuts at the first NUL unit; setting count to i also ends the loop.
  for (size_t i = 0; i < count; ++i)
    if (units[i] == 0) count = i;
  while (count > 0 && units[count - 1] == u' ') --count;
  utf16_to_utf8(label, kUdfLabelBytes, units, count);
}

size_t udf_identifier(const uint8_t* raw, size_t n, char* out) {
  if (n == 0) {
    out[0] = 0;
    return 0;
  }
  // For any other compression byte, the raw bytes are copied, the compression byte included, and
  // str_len cuts at any NUL.
  if (raw[0] != 8 && raw[0] != 16) {
    const size_t len = n < kUdfNameBytes ? n : kUdfNameBytes;
    std::memcpy(out, raw, len);
    out[len] = 0;
    return str_len(out);
  }
  char16_t units[256];
  const size_t count = units_of(raw[0], raw + 1, n - 1, units, 256);
  utf16_to_utf8(out, kUdfNameBytes + 1, units, count);
  return str_len(out);
}

}  // namespace IsoFs
