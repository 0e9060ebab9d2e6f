// The mount information the extension reports for a mount: four numbers, a
// byte and up to eight texts, among them the directory where the volume's
// files appear.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"

// Layout of the record: total length at 0; numbers at 8, 16, 20 and 24; the
// byte at 28; texts from 64, NUL-separated, bounded by the total length.
constexpr size_t kZrlMountInfoFixed = 64;
constexpr size_t kZrlMountInfoTexts = 8;

struct zrl_mount_info_t {
  uint32_t numbers[4] = {};
  uint8_t byte = 0;
  // Never null once parsed: a text the record lacks is empty.
  const char* texts[kZrlMountInfoTexts] = {};
  kv_mp_c mp;  // owns the texts
};

// Parses size bytes of an answer. The record ends at its total length or at
// the end of the bytes, whichever comes first; it must reach past the byte
// at 28. A text cut by the end is kept up to it. Parsing again replaces the
// previous contents.
// Errors: 0, 11 (shorter than the fixed numbers), 14.
uint32_t zrl_parse_mount_info(const uint8_t* data, size_t size, zrl_mount_info_t* out);

// Where the mounted files are: the third text, or the sixth when the third
// is empty.
const char* zrl_mount_directory(const zrl_mount_info_t* info);
