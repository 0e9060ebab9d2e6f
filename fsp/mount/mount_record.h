// The mount-create record: the request body of a mount creation, built
// fresh for each request.
//
//   0   4  flags                    32  8  RAM cache size
//   4   1  first byte of the drive  40 20  zero
//          letter, then 3 zero      60  4  the caller's signed value
//   8   8  FSP channel handle       64 32  public identifier of the
//  16   8  all ones                        request's inter-process pin
//  24   8  the caller's 64-bit      96     nine NUL-terminated texts
//          value
//
// The texts follow in the order mount name, text 2, application id, texts
// 4, 5, 7, 8 and 9, drive letter; a null text is written as an empty one.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "fsp/mount/mount_options.h"

constexpr size_t kZrlMountRecordFixed = 96;
constexpr size_t kZrlPinIdSize = 32;

// The environment variables that tune a mount; null when not set.
struct zrl_mount_env_t {
  const char* app_id = nullptr;          // ZRLAPI_APP_ID
  const char* ram_cache_size = nullptr;  // ZRLAPI_RAM_CACHE_SIZE
};
// Reads both from the process environment onto mp.
zrl_mount_env_t zrl_mount_env(malloc_i* mp);

// The caller's RAM cache size, or when it is 0 the number in text (decimal
// or "0x" hexadecimal, with an optional sign); all ones when text is null
// or does not start as a number.
uint64_t zrl_ram_cache_size(uint64_t caller, const char* text);

// Builds the record on mp. A non-empty ZRLAPI_APP_ID replaces the caller's
// application id. Errors: 0, 14.
uint32_t zrl_build_mount_record(malloc_i* mp, const zrl_mount_options_t* options,
                                const zrl_mount_env_t& env, const uint8_t pin_id[kZrlPinIdSize],
                                uint8_t** out, size_t* size);
