// The stub's configuration: OPTION resources hold short texts, FILE
// resources attached binary files. Absent or empty options leave the
// built-in default in force.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "platform/resources.h"

struct file_resource_t {
  const void* data;
  size_t size;
};

// A resource used in place; {null, 0} when either name is empty, when it is
// missing or cannot be loaded, and when it is empty.
file_resource_t find_file_resource(resource_source_i* source, const char* type, const char* name);
// The text of OPTION name: its bytes up to the first zero or its size,
// copied into mp; "" when absent; null only when the copy fails.
const char* text_option(resource_source_i* source, const char* name, malloc_i* mp);
// Stores the truth value of a non-empty option text; leaves value otherwise.
void bool_option(resource_source_i* source, const char* name, bool* value);
// Stores the 32-bit number of a non-empty option text; leaves value otherwise.
void number_option(resource_source_i* source, const char* name, int32_t* value);

// Everything the stub reads from its resources, with its defaults.
struct stub_options_t {
  bool use_stderr = false;
  bool require_administrator = false;
  bool verify_media = false;
  bool mount_payload = true;
  bool extract_payload = true;
  const char* run_exe = "autorun.exe";
  const char* splash_title = "Extracting";
  int32_t splash_time = 0;
  file_resource_t splash{};
  file_resource_t support{};
};

// Reads the booleans in their fixed order (use_stderr, require_administrator,
// verify_media, mount_payload, extract_payload), then run_exe ("autorun.exe"
// when empty), the splash options and the FILE resources.
void read_stub_options(resource_source_i* source, malloc_i* mp, stub_options_t* options);
