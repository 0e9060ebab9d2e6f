// A descriptor that becomes readable when a pin fires, so that poll can
// wait for the pin together with the descriptors of an operation.
#pragma once
#include "base/pin.h"

class pin_fd_c {
 public:
  // No pin: no descriptor. When the descriptor cannot be made, fd() is -1.
  explicit pin_fd_c(pin_i* pin);
  ~pin_fd_c();
  pin_fd_c(const pin_fd_c&) = delete;
  pin_fd_c& operator=(const pin_fd_c&) = delete;
  int fd() const { return rec_.fd; }

 private:
  struct rec_t {
    pin_node_t node;  // first: the callback finds the record from it
    int fd = -1;
  };
  static void on_fire(pin_node_t* node);

  pin_i* pin_;
  bool registered_ = false;
  rec_t rec_;
};
