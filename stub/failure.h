// The run-level failures: each ends the run with one warning box and exit
// code 99.
#pragma once

#include "base/pool.h"

enum class run_failure {
  administrator,       // the user is not an administrator
  media_corrupt,       // identify, open, verify or load of the stub's container
  extension_required,  // no kernel extension and extraction not allowed
  mount_failed,        // mount creation failed and extraction not allowed
  extraction_failed,
  execution_failed,  // no entry of the run list could be started
};

struct failure_box_t {
  const char16_t* caption;
  const char16_t* text;
};

struct failure_context_t {
  const char* own_path;      // the stub's first argument
  const char* container;     // the container path
  const char* work_dir;
  const char* command_line;  // the launch array joined into one command line
};

// The caption and text of a failure's box, made in mp; null members when
// the pool cannot hold them.
failure_box_t mp_failure_box(malloc_i* mp, run_failure failure, const failure_context_t& context);

// Web page of the kernel extension, shown when it is required.
constexpr const char* kExtensionPage = "https://www.tarvikostrel.com/zrl";
