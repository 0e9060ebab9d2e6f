// Inter-process pins over the pin device "com.tarvikos.ipcpin".
#include "fsp/mount/ipc_pin.h"

#include <atomic>
#include <new>

#include "base/errors.h"
#include "crypto/bytes.h"
#include "crypto/digest.h"
#include "crypto/random.h"
#include "fsp/mount/control_device.h"

namespace {

constexpr const char* kPinDevice = "com.tarvikos.ipcpin";

// The process-wide connection, published by the first signal that opens
// it; a failed open is tried again by the next signal.
uint32_t pin_device(const zrl_connection_t** out) {
  // Once a connection is published, this code never closes it.
  static std::atomic<zrl_connection_t*> published{nullptr};
  *out = published.load(std::memory_order_acquire);
  if (*out) return werr::ok;
  auto* c = new (std::nothrow) zrl_connection_t;
  if (!c) return werr::out_of_memory;
  const uint32_t err = zrl_connect(kPinDevice, kZrlPinInterface, c);
  zrl_connection_t* expected = nullptr;
  // A failed open, or a lost race, closes and frees the fresh connection. In a lost race, err is 0
  // and *out becomes the winner's connection.
  if (err || !published.compare_exchange_strong(expected, c, std::memory_order_acq_rel)) {
    zrl_disconnect(c);
    delete c;
    *out = expected;
    return err;
  }
  *out = c;
  return werr::ok;
}

}  // namespace

void zrl_ipc_pin_id(const uint8_t token[kZrlPinTokenSize], uint8_t id[kZrlPinTokenSize]) {
  sha256(id, token, kZrlPinTokenSize);
  // Overwriting the digest's first byte with 2 means the id can never equal a token, whose first
  // byte is 3.
  id[0] = 2;
}

uint32_t zrl_ipc_pin_create(zrl_ipc_pin_t* pin) {
  const uint32_t err = random_bytes(pin->token, sizeof pin->token);
  if (err) return err;
  // The fixed byte is set after the random fill, so 31 bytes stay random, and the id is derived
  // with it in place.
  pin->token[0] = 3;
  zrl_ipc_pin_id(pin->token, pin->id);
  return werr::ok;
}

uint32_t zrl_ipc_pin_signal(const zrl_ipc_pin_t* pin) {
  const zrl_connection_t* device;
  const uint32_t err = pin_device(&device);
  if (err) return err;
  // Only the token goes to the device, and no answer is read back.
  return zrl_send(*device, zrl_op::signal_pin, pin->token, sizeof pin->token, nullptr, 0, nullptr);
}

// Both the token and its id are wiped.
void zrl_ipc_pin_drop(zrl_ipc_pin_t* pin) { crypto_bytes::wipe(pin, sizeof *pin); }
