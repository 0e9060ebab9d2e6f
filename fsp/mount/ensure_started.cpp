// Ensure started: a running extension answers the start check and its
// user-session part takes a one-byte signal; otherwise the command tool
// starts it and the control device is opened afresh.
#include "fsp/mount/ensure_started.h"

#include "base/errors.h"
#include "base/format.h"
#include "base/pin.h"
#include "fsp/mount/zrl_mount.h"
#include "platform/identity.h"
#include "platform/launcher.h"
#include "platform/pipe.h"

namespace {

constexpr uint32_t kNoTimeout = 0xFFFFFFFF;
constexpr uint8_t kStartSignal = 3;

// Opens and identifies the control device and runs the start check.
uint32_t connect_running(zrl_connection_t* c) {
  uint32_t err = zrl_connect(zrl_control_device_name(), kZrlControlInterface, c);
  if (!err) err = zrl_send(*c, zrl_op::start_check, nullptr, 0, nullptr, 0, nullptr);
  return err;
}

uint32_t signal_user_session() {
  kv_mp_c mp;
  const char* name = zrl_signal_socket_name(&mp);
  if (!name) return werr::out_of_memory;
  return pipe_signal(process_pin(pin_index::terminate), kNoTimeout, name, kStartSignal);
}

// Runs "zrlcmd.exe sysstart <device>" without a window or standard handles
// and waits for it. Errors: 0, 31 (non-zero exit code), 1223 (pin fired),
// the launcher's.
uint32_t run_command_tool(pin_i* pin) {
  process_launcher_i* launcher;
  uint32_t err = create_process_launcher(&launcher);
  if (err) return err;
  launcher->set_no_window();
  launcher->set_working_directory(kZrlCommandDir);
  const char* argv[] = {kZrlCommandTool, "sysstart", zrl_control_device_name(), nullptr};
  err = launcher->start(argv);
  if (!err && !launcher->wait(pin, kNoTimeout)) err = werr::cancelled;
  if (!err && launcher->wait_exit_code() != 0) err = werr::gen_failure;
  launcher->release();
  return err;
}

}  // namespace

char* zrl_signal_socket_name(malloc_i* mp) {
  return mp_fmt_narrow(mp, "zrlshell-signal-%s-%s.socket", identity(identity_id::session),
                       identity(identity_id::user));
}

uint32_t zrl_start_and_connect(pin_i* pin, zrl_connection_t* out) {
  if (!connect_running(out) && !signal_user_session()) return werr::ok;
  const uint32_t err = run_command_tool(pin);
  zrl_disconnect(out);
  if (err) return err;
  return zrl_connect(zrl_control_device_name(), kZrlControlInterface, out);
}

uint32_t zrl_ensure_started(pin_i* pin) {
  zrl_connection_t c;
  const uint32_t err = zrl_start_and_connect(pin, &c);
  zrl_disconnect(&c);
  return err;
}
