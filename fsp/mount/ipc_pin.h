// Inter-process pins: cancellation signals that another process (the
// kernel extension) can wait on. A pin is a secret token; its public
// identifier, which may be handed out, is derived from the token, and only
// the token's holder can signal it through the pin device.
#pragma once
#include <cstddef>
#include <cstdint>

constexpr size_t kZrlPinTokenSize = 32;

struct zrl_ipc_pin_t {
  uint8_t token[kZrlPinTokenSize];  // random, first byte 3
  uint8_t id[kZrlPinTokenSize];     // SHA-256 of the token, first byte 2
};

// The public identifier of a token.
void zrl_ipc_pin_id(const uint8_t token[kZrlPinTokenSize], uint8_t id[kZrlPinTokenSize]);
// A new pin from the process's random source. Errors: 0, the source's.
uint32_t zrl_ipc_pin_create(zrl_ipc_pin_t* pin);
// Signals the pin: its token goes to the pin device, whose connection is
// opened on first use and kept for the process.
// Errors: 0, the device's (2 without the extension).
uint32_t zrl_ipc_pin_signal(const zrl_ipc_pin_t* pin);
// Forgets the token.
void zrl_ipc_pin_drop(zrl_ipc_pin_t* pin);
