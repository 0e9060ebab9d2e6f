// Pins: the system's cancellation tokens and manual-reset events. A pin
// fires once and stays fired; callbacks registered on it run on the firing
// thread. Every blocking wait in the system takes a pin so that a
// termination request can end it.
#pragma once
#include <atomic>
#include <cstdint>

#include "base/lock.h"

struct pin_node_t;
using pin_callback_t = void (*)(pin_node_t* node);

// A registration, embedded in its owner's record and zero-filled before
// first use. The callback's last action must be pin_node_done(node): an
// owner whose unregistration failed waits for that before reusing the node.
struct pin_node_t {
  std::atomic<pin_callback_t> callback{nullptr};
  pin_node_t* next = nullptr;
  pin_node_t** prev_link = nullptr;  // null while not linked
};

inline void pin_node_done(pin_node_t* node) { node->callback.store(nullptr, std::memory_order_release); }

class pin_i {
 public:
  // Sets the fired flag and runs every registered callback once; later
  // registrations fail, so later waiters are released at once.
  virtual void fire() = 0;
  // Clears the flag and runs the callbacks registered now: current waiters
  // are released, later ones block.
  virtual void pulse() = 0;
  // False, linking nothing, when the pin has fired: the caller then runs
  // its callback itself.
  virtual bool register_callback(pin_callback_t callback, pin_node_t* node) = 0;
  // True when the node was still linked and has been removed; false when
  // firing has taken it (its callback has run or is running).
  virtual bool unregister_callback(pin_node_t* node) = 0;
  virtual bool is_fired() = 0;

 protected:
  ~pin_i() = default;
};

class kvsync_pin_c : public pin_i {
 public:
  constexpr kvsync_pin_c() = default;
  constexpr explicit kvsync_pin_c(bool fired) : fired_(fired ? 1 : 0) {}
  kvsync_pin_c(const kvsync_pin_c&) = delete;
  kvsync_pin_c& operator=(const kvsync_pin_c&) = delete;

  void fire() override;
  void pulse() override;
  bool register_callback(pin_callback_t callback, pin_node_t* node) override;
  bool unregister_callback(pin_node_t* node) override;
  bool is_fired() override;

 private:
  void set_and_run(uint32_t fired);

  std::atomic<uint32_t> fired_{0};
  kv_lock_c lock_;
  pin_node_t* head_ = nullptr;  // newest registration first
};

// Process-wide pins; an index above 20 gives 21.
namespace pin_index {
constexpr uint32_t never = 0;             // constant, never fires
constexpr uint32_t terminate = 1;         // Ctrl+C, console close, log-off, shutdown
constexpr uint32_t exit_begins = 5;       // process exit begins, before threads are reaped
constexpr uint32_t threads_reaped = 6;    // every started thread has been reaped
constexpr uint32_t exit_final = 7;        // last step of the exit sequence
constexpr uint32_t always = 21;           // constant, always fired
}  // namespace pin_index
pin_i* process_pin(uint32_t index);

// True when pin fired (or was pulsed) during the wait; false when cancel
// (may be null) fired or the timeout elapsed. Timeouts above 2147483646 ms
// are infinite. A fired pin returns true and a fired cancel pin false, both
// without sleeping.
bool pin_wait(pin_i* pin, pin_i* cancel, uint32_t timeout_ms);

// A one-waiter wake-up: 0 idle, -1 while its waiter sleeps, positive once
// signalled before the waiter came. Zero-filled when made.
struct wait_node_t;
struct kv_gate_t {
  std::atomic<int32_t> state{0};
  wait_node_t* node = nullptr;
};
void gate_signal(kv_gate_t* gate);
// True when the gate was signalled, false when the timeout elapsed. A fired
// cancel pin (may be null) signals the gate too: callers that must tell the
// causes apart keep their own record. A gate serves one wait.
bool gate_wait(kv_gate_t* gate, pin_i* cancel, uint32_t timeout_ms);
