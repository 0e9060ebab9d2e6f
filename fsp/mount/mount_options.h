// What a caller asks of a mount: the options record handed to the kernel
// extension's mount creation.
#pragma once
#include <cstdint>

#include "platform/handle.h"

class pin_i;

// Slots of zrl_mount_options_t::texts.
namespace zrl_text {
constexpr int mount_name = 0;
constexpr int app_id = 2;
constexpr int drive_letter = 5;
constexpr int count = 9;
}  // namespace zrl_text

struct zrl_mount_options_t {
  uint32_t flags = 0x44000;
  int32_t value = -1;
  pin_i* cancel = nullptr;
  os_handle_t channel = kInvalidHandle;  // the FSP pipe end the extension uses
  uint64_t value64 = ~uint64_t(0);
  // mount name, text 2, application id, text 4, text 5, drive letter,
  // text 7, text 8, text 9; each may be null
  const char* texts[zrl_text::count] = {};
  uint64_t ram_cache_size = 0;  // 0: taken from the environment
};
