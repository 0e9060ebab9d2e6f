// The state of one run of the stub: everything the main sequence builds
// lives here, and every string of it in the run's pool.
#pragma once
#include <cstdint>

#include "base/pin.h"
#include "base/pool.h"
#include "isofs/close_queue.h"
#include "isofs/zrles.h"
#include "platform/launcher.h"
#include "stub/mount_options.h"
#include "stub/options.h"

class SplashDialog;

struct run_t {
  kv_mp_c mp;
  int argc = 0;
  char** argv = nullptr;    // argv[0] is the stub's own full path
  char** launch = nullptr;  // argc + 1 slots, the program to start in slot 0
  const char* container_path = nullptr;
  const char* base_name = nullptr;
  const char* work_dir = nullptr;
  const char* log_path = nullptr;
  const char* splash_socket = nullptr;
  const char* install_command[3] = {};  // work_dir\zrlcmd.exe, "install", end
  stub_options_t options;
  zrl_mount_options_t mount;
  // Fired while no mount server runs: pulsed before one starts, fired when
  // it ends, waited for before extracting and before releasing the medium.
  kvsync_pin_c run_pin;
  pin_i* terminate = nullptr;  // the process's termination request
  CloseQueue* close_queue = nullptr;
  ZrlesVolume* medium = nullptr;          // the stub's file set
  ZrlesVolume* support_medium = nullptr;  // the attached extension package
  process_launcher_i* launcher = nullptr;
  SplashDialog* splash = nullptr;  // null only when memory ran out
  bool splash_use = false;         // the sequence still holds its use of the splash
  os_handle_t log = kInvalidHandle;       // the installer's output
  const char* program_dir = nullptr;      // where the run list starts from
  uint32_t status = 0;  // error number of the last failing step
  int exit_code = 0;
};

// Start-up: the pool's first records, the paths and names of the run, the
// mount-option defaults and the options; now() gives the system time in
// 100-ns units since 1601 (read once for the work directory, once more for
// the splash socket). Returns 0 or out_of_memory.
uint32_t start_run(run_t* run, int argc, char** argv, resource_source_i* resources,
                   int64_t (*now)());

// The file name without its directory and its last extension; a name that
// starts with a dot keeps it.
const char* mp_base_name(malloc_i* mp, const char* path);

// The main sequence: returns the launched program's exit code, or 99.
int run_main_sequence(int argc, char** argv);
