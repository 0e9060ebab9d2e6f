// Opening a file set: a container found in a file or a memory block,
// opened without a password (an encrypted one therefore fails), verified
// when asked, and loaded as a medium.
#pragma once
#include <cstddef>
#include <cstdint>

#include "isofs/zrles.h"

// The step of opening that failed, for its trace line.
enum class file_set_step { identify, open, verify, load };

struct file_set_source_t {
  const char* path;  // a file, or null for the memory block below
  const void* data;
  size_t size;
  bool verify;
};

// Errors: those of the failing step, which *failed names.
uint32_t open_file_set(const file_set_source_t& source, ZrlesVolume** medium, file_set_step* failed);
