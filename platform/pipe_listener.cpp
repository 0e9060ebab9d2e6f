// The pipe listener: its reference count, stop pin and accept thread. The
// instances and the accept loop itself are the backend's (pipe_sys.h).
#include <atomic>
#include <new>

#include "base/errors.h"
#include "base/pin.h"
#include "base/pool.h"
#include "base/thread.h"
#include "platform/pipe_join.h"
#include "platform/pipe_sys.h"

namespace {

class WinNamedPipe final : public socket_listen_i {
 public:
  uint32_t open(socket_connect_i* handler, uint32_t flags, const char* name);
  void release() override {
    if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
  }
  void stop() override { stop_.fire(); }

 private:
  ~WinNamedPipe() {
    pin_unjoin(&exit_join_);
    if (server_) pipe_sys_close(server_);
  }
  static void accept_main(void* arg);

  std::atomic<uint32_t> refs_{1};
  kvsync_pin_c stop_;
  pin_join_t exit_join_;  // process exit stops the listener
  socket_connect_i* handler_ = nullptr;
  pipe_server_t* server_ = nullptr;
};

void WinNamedPipe::accept_main(void* arg) {
  auto* self = static_cast<WinNamedPipe*>(arg);
  pipe_sys_accept_loop(self->server_, &self->stop_, self->handler_);
  // The name is given back before the handler learns the listener is done,
  // so that whoever it tells may listen on the same name at once.
  pipe_sys_close(self->server_);
  self->server_ = nullptr;
  self->handler_->release();
  self->release();
}

uint32_t WinNamedPipe::open(socket_connect_i* handler, uint32_t flags, const char* name) {
  kv_mp_c mp;
  char* full;
  uint32_t err = pipe_full_name(&mp, name, &full);
  if (!err) err = pipe_sys_listen(full, flags, &server_);
  if (err) return err;
  handler->add_ref();
  handler_ = handler;
  pin_join(&exit_join_, process_pin(pin_index::exit_begins), &stop_);
  refs_.fetch_add(1, std::memory_order_relaxed);  // the accept thread's
  if (thread_start_ex(accept_main, this, nullptr, nullptr, kWorkerStack)) return werr::ok;
  handler->release();
  refs_.fetch_sub(1, std::memory_order_relaxed);
  return werr::out_of_memory;
}

}  // namespace

uint32_t pipe_listen(socket_connect_i* handler, uint32_t flags, const char* name,
                     socket_listen_i** out) {
  *out = nullptr;
  auto* listener = new (std::nothrow) WinNamedPipe;
  if (!listener) return werr::out_of_memory;
  const uint32_t err = listener->open(handler, flags, name);
  if (err) {
    listener->stop();
    listener->release();
    return err;
  }
  *out = listener;
  return werr::ok;
}
