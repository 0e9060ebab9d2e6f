// The main sequence's mounts: the options record and the flag bits the
// stub adds to it.
#pragma once
#include <cstdint>

#include "fsp/mount/mount_options.h"

// Bits the main sequence adds for its own mounts (0x44000 | 0xE0050).
constexpr uint32_t kStubMountFlags = 0xE0050;
