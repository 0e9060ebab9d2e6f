// The main sequence: start-up, administrator check, the stub's own file
// set, making it available, running the first program of the run list, and
// the clean-up that always follows.
#include "base/clock.h"
#include "base/errors.h"
#include "base/lock.h"
#include "base/signals.h"
#include "gui/splash.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/message_box.h"
#include "platform/process_info.h"
#include "stub/failure_step.h"
#include "stub/file_set.h"
#include "stub/make_available.h"
#include "stub/run_list.h"
#include "stub/trace.h"

void fail(run_t* run, run_failure failure, const char* command_line) {
  kv_mp_c mp;
  const failure_context_t context{run->argv[0], run->container_path, run->work_dir, command_line};
  const failure_box_t box = mp_failure_box(&mp, failure, context);
  if (box.caption && box.text) show_warning_box(box.caption, box.text);
  run->exit_code = kFailureExitCode;
}

void fail_step(run_t* run, uint32_t status, const char* trace_format, run_failure failure) {
  run->status = status;
  trace().format(trace_format, int(status));
  fail(run, failure);
}

namespace {

bool check_administrator(run_t* run) {
  if (!run->options.require_administrator || user_is_administrator()) return true;
  fail(run, run_failure::administrator);
  return false;
}

bool open_own_media(run_t* run) {
  static const char* const kStepTraces[] = {"error %d identifying media\n", "error %d opening media\n",
                                            "error %d verifying media\n", "error %d loading file set\n"};
  const file_set_source_t own{run->container_path, nullptr, 0, run->options.verify_media};
  file_set_step step;
  if (uint32_t e = open_file_set(own, &run->medium, &step)) {
    fail_step(run, e, kStepTraces[int(step)], run_failure::media_corrupt);
    return false;
  }
  return true;
}

// The splash runs on its own thread beside the sequence; without memory
// for it the run goes on without a splash.
void start_splash(run_t* run) {
  splash_config_t config;
  config.socket_name = run->splash_socket;
  config.picture = run->options.splash.data;
  config.picture_size = run->options.splash.size;
  config.splash_time = run->options.splash_time;
  config.title = run->options.splash_title;
  run->splash = SplashDialog::create(config);
  run->splash_use = run->splash != nullptr;
  if (run->splash) run->splash->start_thread();
}

// Without a listener this is the last use, and the splash closes now;
// otherwise it stays until a client connects or its time is up.
void give_up_splash_use(run_t* run) {
  if (!run->splash_use) return;
  run->splash_use = false;
  run->splash->release();
}

void close_splash(run_t* run) {
  if (run->splash) run->splash->close();
}

// A failure path still holds the sequence's use. Once the listener has
// stopped and the dialog is gone, only the sequence's reference is left.
void end_splash(run_t* run) {
  if (!run->splash) return;
  give_up_splash_use(run);
  run->splash->close();
  while (!run->splash->finished()) delay_ms(10);
  run->splash->drop_reference();
  run->splash = nullptr;
}

void run_program(run_t* run) {
  const char* command_line = "";
  process_launcher_i* child = nullptr;
  if (uint32_t e = start_run_list(run, run->program_dir, &child, &command_line)) {
    run->status = e;
    fail(run, run_failure::execution_failed, command_line);
    return;
  }
  if (run->launcher) run->launcher->release();
  run->launcher = child;
  give_up_splash_use(run);
  run->exit_code = int(child->wait_exit_code());
  close_splash(run);
}

// The program has ended when its exit code is known, but the system may
// still hold its files for a moment while it tears the process down: a
// deletion refused for a file in use is tried again for up to a second
// before the directory is left behind.
void delete_work_directory(const char* path) {
  constexpr int kAttempts = 20;
  constexpr uint32_t kPauseMs = 50;
  for (int i = 0; i < kAttempts; ++i) {
    const uint32_t e = delete_tree(path);
    if (e != werr::sharing_violation && e != werr::access_denied && e != werr::dir_not_empty) return;
    delay_ms(kPauseMs);
  }
}

// Always, in this order: handles, the close queue, the work directory
// (kept when an allocation failed, since its path may be incomplete), the
// package and the launcher, the mount server, the medium, the splash.
void clean_up(run_t* run) {
  file_close(run->log);
  if (run->close_queue) run->close_queue->destroy();
  if (run->mp.failure_count() == 0 && run->work_dir) delete_work_directory(run->work_dir);
  if (run->support_medium) run->support_medium->release();
  if (run->launcher) run->launcher->release();
  pin_wait(&run->run_pin, nullptr, kWaitForever);
  if (run->medium) run->medium->release();
  end_splash(run);
}

}  // namespace

int run_main_sequence(int argc, char** argv) {
  run_t run;
  if (start_run(&run, argc, argv, own_resources(), system_time) != werr::ok ||
      CloseQueue::create(true, &run.close_queue) != werr::ok)
    return kFailureExitCode;
  // Without the signal window the console handler still turns Ctrl+C and
  // console close into the termination request; the run goes on either way.
  install_termination_signals();
  start_splash(&run);
  trace().enable(run.options.use_stderr);
  if (check_administrator(&run) && open_own_media(&run) && make_available(&run)) run_program(&run);
  clean_up(&run);
  return run.exit_code;
}
