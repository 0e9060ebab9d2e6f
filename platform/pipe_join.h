// One pin firing another: the registration lives in the caller's record,
// zero-filled before use. Used where an operation's own pin must also fire
// for a caller's pin or for process exit.
#pragma once
#include "base/clock.h"
#include "base/pin.h"

struct pin_join_t {
  pin_node_t node;  // first: the callback finds the record from it
  pin_i* target = nullptr;
  pin_i* source = nullptr;  // null while nothing is registered
};

inline void pin_join_fire(pin_node_t* node) {
  reinterpret_cast<pin_join_t*>(node)->target->fire();
  pin_node_done(node);
}

// Makes source fire target; fires target at once when source has fired.
inline void pin_join(pin_join_t* j, pin_i* source, pin_i* target) {
  j->target = target;
  if (source->register_callback(pin_join_fire, &j->node))
    j->source = source;
  else
    target->fire();
}

// Undoes pin_join; when firing has taken the registration, waits for its
// callback to finish.
inline void pin_unjoin(pin_join_t* j) {
  if (j->source && !j->source->unregister_callback(&j->node))
    while (j->node.callback.load(std::memory_order_acquire)) delay_ms(1);
  j->source = nullptr;
}
