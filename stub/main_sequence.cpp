// The main sequence: start-up, administrator check, the stub's own
// container, then making the file set available and running from it.
// Steps that are not part of this build yet end the run the way a failing
// step does: with their trace line, their message box and exit code 99.
#include "base/clock.h"
#include "base/errors.h"
#include "base/signals.h"
#include "platform/message_box.h"
#include "platform/process_info.h"
#include "stub/failure.h"
#include "stub/run.h"
#include "stub/trace.h"

namespace {

constexpr int kFailureExitCode = 99;

// Shows the failure's box and makes the run end with 99.
void fail(run_t* run, run_failure failure) {
  kv_mp_c mp;
  const failure_context_t context{run->argv[0], run->container_path, run->work_dir, ""};
  const failure_box_t box = mp_failure_box(&mp, failure, context);
  if (box.caption && box.text) show_warning_box(box.caption, box.text);
  run->exit_code = kFailureExitCode;
}

// A step that failed with status: its trace line, then the failure.
void fail_step(run_t* run, uint32_t status, const char* trace_format, run_failure failure) {
  run->status = status;
  trace().line(trace_format, int(status));
  fail(run, failure);
}

bool check_administrator(run_t* run) {
  if (!run->options.require_administrator || user_is_administrator()) return true;
  fail(run, run_failure::administrator);
  return false;
}

// Finding the container behind the stub's own image comes with the
// container reader; until then identification reports "not supported".
void open_own_media(run_t* run) {
  fail_step(run, werr::not_supported, "error %d identifying media\n", run_failure::media_corrupt);
}

}  // namespace

int run_main_sequence(int argc, char** argv) {
  run_t run;
  if (start_run(&run, argc, argv, own_resources(), system_time) != werr::ok)
    return kFailureExitCode;
  // Without the signal window the console handler still turns Ctrl+C and
  // console close into the termination request; the run goes on either way.
  install_termination_signals();
  trace().enable(run.options.use_stderr);
  if (check_administrator(&run)) open_own_media(&run);
  return run.exit_code;
}
