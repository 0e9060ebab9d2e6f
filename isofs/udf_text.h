// UDF strings and timestamps.
#pragma once
#include <cstddef>
#include <cstdint>

namespace IsoFs {

constexpr size_t kUdfNameBytes = 999;
constexpr size_t kUdfLabelBytes = 200;

// A 12-byte timestamp as ticks; a local time (type 1) has its zone offset
// taken off. 0 for a date no calendar accepts.
int64_t udf_timestamp(const uint8_t* ts);

// A dstring field of n bytes (its last byte the length used) as a label:
// at most 49 UTF-16 units, trailing spaces removed, UTF-8 in label (of
// kUdfLabelBytes). A field whose length byte is 0 leaves label as it is.
void udf_label(const uint8_t* field, size_t n, char* label);

// A file identifier of n bytes (compression byte first) as UTF-8 in out (of
// kUdfNameBytes + 1). Returns the length.
size_t udf_identifier(const uint8_t* raw, size_t n, char* out);

}  // namespace IsoFs
