// Start-up of a run: the names and paths every later step uses.
#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "stub/run.h"

const char* mp_base_name(malloc_i* mp, const char* path) {
  // A null path is treated as empty.
  const char* name = path ? path : "";
  for (const char* p = name; *p; ++p)
    if (*p == '\\' || *p == '/') name = p + 1;
  const char* dot = nullptr;
  // The scan starts one past the name's start, so a leading dot never counts; for example,
  // "setup.tar.exe" gives "setup.tar" and ".profile" stays whole.
  for (const char* p = name + 1; *name && *p; ++p)
    if (*p == '.') dot = p;
  return mp_dup(mp, name, dot ? size_t(dot - name) : SIZE_MAX);
}

uint32_t start_run(run_t* run, int argc, char** argv, resource_source_i* resources,
                   int64_t (*now)()) {
  malloc_i* mp = &run->mp;
  run->argc = argc;
  run->argv = argv;
  run->launch = static_cast<char**>(mp->alloc((size_t(argc) + 1) * sizeof(char*)));

  run->container_path = argv[0];
  run->base_name = mp_base_name(mp, argv[0]);
  const char* temp = mp_environment_variable(mp, "TEMP");
  // The time keeps each run's work directory name distinct; for example, base name "setup" gives
  // "setup-" followed by the time, under TEMP.
  const char* work_name = mp_fmt_narrow(mp, "%s-%I64d", run->base_name, now());
  run->work_dir = path_join(mp, temp, work_name);
  run->log_path = mp_fmt_narrow(mp, "%s-ZRL.log", run->work_dir);
  run->options.support = find_file_resource(resources, "file", "support");

  run->install_command[0] = path_join(mp, run->work_dir, "zrlcmd.exe");
  run->install_command[1] = "install";
  run->install_command[2] = nullptr;

  run->terminate = process_pin(pin_index::terminate);
  run->mount = zrl_mount_options_t{};
  run->mount.cancel = run->terminate;
  // The pin starts fired because no mount server runs yet, so the waits on it return at once.
  run->run_pin.fire();
  // The time is cut to 32 bits for the socket name.
  run->splash_socket = mp_fmt_narrow(mp, "%s-%d", run->base_name, int32_t(now()));

  read_stub_options(resources, mp, &run->options);
  // All allocations above are checked at once through the pool's failure count.
  return run->mp.failure_count() ? werr::out_of_memory : werr::ok;
}
