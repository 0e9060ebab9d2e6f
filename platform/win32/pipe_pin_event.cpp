// Windows backend: the event a pin sets when it fires.
#include "platform/win32/pipe_pin_event.h"

void pin_event_c::on_fire(pin_node_t* node) {
  SetEvent(reinterpret_cast<rec_t*>(node)->event);
  pin_node_done(node);
}

pin_event_c::pin_event_c(pin_i* pin) : pin_(pin) {
  if (!pin_) return;
  rec_.event = CreateEventW(nullptr, TRUE, FALSE, nullptr);
  if (!rec_.event) return;
  registered_ = pin_->register_callback(on_fire, &rec_.node);
  if (!registered_) SetEvent(rec_.event);  // fired already
}

pin_event_c::~pin_event_c() {
  // When firing has taken the node, its callback may still be running.
  if (registered_ && !pin_->unregister_callback(&rec_.node))
    while (rec_.node.callback.load(std::memory_order_acquire)) SwitchToThread();
  if (rec_.event) CloseHandle(rec_.event);
}
