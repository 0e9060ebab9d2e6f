/*
 * Decides how the stub's file set is reached. The first choice is a mount through the kernel
 * extension, which is installed from the attached package when the extension is not running and
 * the user is an administrator. The fallback is extraction into the work directory, used when the
 * mount path fails and extraction is allowed. A failure with no fallback left ends the run through
 * fail or fail_step; one with a fallback is only traced.
 */
#include "stub/make_available.h"

#include "base/errors.h"
#include "base/lock.h"
#include "fsp/mount/zrl_mount.h"
#include "isofs/extract.h"
#include "platform/file.h"
#include "platform/path.h"
#include "platform/process_info.h"
#include "stub/failure_step.h"
#include "stub/file_set.h"
#include "stub/installer.h"
#include "stub/trace.h"

namespace {

// Extracts the attached extension package and runs its command tool's
// install from the work directory. 0 when the extension answers afterwards.
uint32_t install_extension(run_t* run) {
  // The package is opened with verify off, so the verify entry is never reached; it repeats the
  // open message.
  static const char* const kStepTraces[] = {
      "error %d identifying attached ZRL package\n", "error %d opening attached ZRL package\n",
      "error %d opening attached ZRL package\n", "error %d loading attached ZRL package\n"};
  const file_set_source_t package{nullptr, run->options.support.data, run->options.support.size, false};
  file_set_step step;
  uint32_t e = open_file_set(package, &run->support_medium, &step);
  if (e) {
    trace().format(kStepTraces[int(step)], int(e));
    return e;
  }
  if ((e = extract_volume(run->terminate, &trace(), run->close_queue, run->support_medium, run->work_dir))) {
    trace().format("error %d extracting attached ZRL package\n", int(e));
    return e;
  }
  // Drains the close queue before the command tool is started from the extracted files.
  run->close_queue->drain();
  // When the log file cannot be opened, a duplicate of the stub's standard error takes the
  // installer's output instead.
  if (file_open(run->log_path, file_flag::write_data | file_flag::create | file_flag::overwrite, &run->log))
    file_duplicate(std_handle(std_stream::error), &run->log);
  if ((e = create_process_launcher(&run->launcher))) return e;
  run->launcher->set_working_directory(run->work_dir);
  run->launcher->set_std_input(kInvalidHandle);
  run->launcher->set_std_output(run->log);
  run->launcher->set_std_error(run->log);
  if ((e = run->launcher->start(run->install_command))) {
    trace().format("error %d installing ZRL package\n", int(e));
    return e;
  }
  // A nonzero exit code becomes an error number through the installer table; for example, exit
  // code 1 gives 109.
  if ((e = installer_exit_error(run->launcher->wait_exit_code()))) {
    trace().format("error %d installing ZRL package\n", int(e));
    return e;
  }
  if ((e = zrl_ensure_started(run->terminate))) trace().format("error %d starting ZRL\n", int(e));
  return e;
}

// The mount needs the protocol server, which this build does not have: the
// attempt ends as a failed mount creation.
uint32_t mount(run_t*) { return werr::not_supported; }

bool extract(run_t* run) {
  pin_wait(&run->run_pin, nullptr, kWaitForever);  // a server left from a failed mount has ended
  if (uint32_t e = extract_volume(run->terminate, &trace(), run->close_queue, run->medium, run->work_dir)) {
    fail_step(run, e, "error %d extracting volume\n", run_failure::extraction_failed);
    return false;
  }
  return true;
}

}  // namespace

bool make_available(run_t* run) {
  // Set first, so the run list starts from the work directory whichever path is taken.
  run->program_dir = run->work_dir;
  stub_options_t& o = run->options;
  // When the extension is not running, mounting needs a successful install; otherwise the mount is
  // dropped, and with extraction also off the run fails here.
  if (o.mount_payload && zrl_ensure_started(run->terminate) != werr::ok) {
    const bool installed = o.support.data && user_is_administrator() && install_extension(run) == werr::ok;
    if (!installed) {
      o.mount_payload = false;
      if (!o.extract_payload) {
        fail(run, run_failure::extension_required);
        return false;
      }
      // Status is reset to ok because the run goes on with extraction.
      run->status = werr::ok;
    }
  }
  if (o.mount_payload) {
    if (uint32_t e = mount(run)) {
      if (!o.extract_payload) {
        fail_step(run, e, "error %d creating ZRL mount\n", run_failure::mount_failed);
        return false;
      }
      // With extraction allowed, the mount error is only traced and extraction follows.
      trace().format("error %d creating ZRL mount\n", int(e));
    }
  }
  if (o.extract_payload && !extract(run)) return false;
  run->close_queue->drain();
  return true;
}
