// An event that a pin sets when it fires, so that a wait on system objects
// can include the pin. Used by the launcher's waits and the pipe layer.
#pragma once
#include "base/pin.h"
#include "base/win32/windows_min.h"

class pin_event_c {
 public:
  // No pin: no event. When the event cannot be made, handle() is null.
  explicit pin_event_c(pin_i* pin);
  ~pin_event_c();
  pin_event_c(const pin_event_c&) = delete;
  pin_event_c& operator=(const pin_event_c&) = delete;
  HANDLE handle() const { return rec_.event; }

 private:
  struct rec_t {
    pin_node_t node;  // first: the callback finds the record from it
    HANDLE event = nullptr;
  };
  static void on_fire(pin_node_t* node);

  pin_i* pin_;
  bool registered_ = false;
  rec_t rec_;
};
