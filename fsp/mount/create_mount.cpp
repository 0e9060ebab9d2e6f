// Create mount: the request runs on a pooled worker while the caller waits
// on its own pin; cancelling signals the request's inter-process pin, which
// the extension watches, and asks the extension to drop the request.
#include <atomic>
#include <new>

#include "base/clock.h"
#include "base/errors.h"
#include "base/pin.h"
#include "base/worker_pool.h"
#include "fsp/mount/control_device.h"
#include "fsp/mount/ensure_started.h"
#include "fsp/mount/ipc_pin.h"
#include "fsp/mount/mount_record.h"
#include "fsp/mount/zrl_mount.h"

namespace {

constexpr uint32_t kNoTimeout = 0xFFFFFFFF;

// One request, shared by the caller and the worker; the last to let go
// frees it, so neither depends on when the other returns.
struct mount_request_t {
  std::atomic<int> refs{2};
  zrl_connection_t connection;
  const uint8_t* record = nullptr;
  size_t record_size = 0;
  uint32_t err = 0;
  kvsync_pin_c done;
};

void request_release(mount_request_t* r) {
  if (r->refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete r;
}

void request_run(void* arg) {
  auto* r = static_cast<mount_request_t*>(arg);
  uint8_t answer[8];
  r->err = zrl_send(r->connection, zrl_op::create_mount, r->record, r->record_size, answer,
                    sizeof answer, nullptr);
  r->done.fire();
  request_release(r);
}

// The caller's pin, hooked so that its cancellation signals the request's
// inter-process pin.
struct cancel_hook_t {
  pin_node_t node;  // first: the callback finds the hook from it
  const zrl_ipc_pin_t* pin;
};

void hook_fired(pin_node_t* node) {
  zrl_ipc_pin_signal(reinterpret_cast<cancel_hook_t*>(node)->pin);
  pin_node_done(node);
}

void hook(pin_i* cancel, cancel_hook_t* h) {
  if (cancel && !cancel->register_callback(hook_fired, &h->node)) {
    h->node.callback.store(hook_fired, std::memory_order_relaxed);
    hook_fired(&h->node);
  }
}

// Waits in 10 ms steps for a hook that is running.
void unhook(pin_i* cancel, cancel_hook_t* h) {
  if (!cancel || cancel->unregister_callback(&h->node)) return;
  while (h->node.callback.load(std::memory_order_acquire)) delay_ms(10);
}

// Sends the mount-create record and waits for the answer; a cancelled
// caller has the request dropped and still waits for it to end.
uint32_t send_create(const zrl_connection_t& c, pin_i* cancel, const uint8_t* record, size_t size) {
  auto* r = new (std::nothrow) mount_request_t;
  if (!r) return werr::out_of_memory;
  r->connection = c;
  r->record = record;
  r->record_size = size;
  if (!run_on_worker(request_run, r)) request_run(r);
  if (!pin_wait(&r->done, cancel, kNoTimeout)) {
    zrl_send(c, zrl_op::cancel, nullptr, 0, nullptr, 0, nullptr);
    pin_wait(&r->done, nullptr, kNoTimeout);
  }
  uint32_t err = r->err;
  request_release(r);
  // The extension gave up on its own.
  if (err == werr::cancelled && !(cancel && cancel->is_fired())) err = werr::timeout;
  return err;
}

uint32_t request_mount(const zrl_connection_t& c, const zrl_mount_options_t* options,
                       const zrl_ipc_pin_t& pin) {
  kv_mp_c mp;
  uint8_t* record;
  size_t size;
  const uint32_t err =
      zrl_build_mount_record(&mp, options, zrl_mount_env(&mp), pin.id, &record, &size);
  return err ? err : send_create(c, options->cancel, record, size);
}

}  // namespace

uint32_t zrl_create_mount(os_handle_t* control, const zrl_mount_options_t* options) {
  *control = kInvalidHandle;
  zrl_connection_t c;
  uint32_t err = zrl_start_and_connect(options->cancel, &c);
  zrl_ipc_pin_t pin{};
  if (!err) err = zrl_ipc_pin_create(&pin);
  if (!err) {
    cancel_hook_t h{{}, &pin};
    hook(options->cancel, &h);
    err = request_mount(c, options, pin);
    unhook(options->cancel, &h);
  }
  zrl_ipc_pin_drop(&pin);
  if (err) {
    zrl_disconnect(&c);
    return err;
  }
  *control = c.handle;
  return werr::ok;
}
