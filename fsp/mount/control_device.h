// Control connections to the kernel extension's devices: a device opened by
// name and identified by the interface it must answer, which gives the base
// of its control codes. Every request to the extension goes through here.
#pragma once
#include <cstddef>
#include <cstdint>

#include "platform/handle.h"

// Operation numbers, relative to a connection's control-code base.
namespace zrl_op {
constexpr uint32_t create_mount = 3;
constexpr uint32_t signal_pin = 3;  // on the inter-process pin device
constexpr uint32_t start_check = 14;
constexpr uint32_t cancel = 18;
constexpr uint32_t mount_info = 106;
}  // namespace zrl_op

// A buffered, any-access device control of device type 0x22 with function
// number 0x800 + base + op.
constexpr uint32_t zrl_control_code(int32_t base, uint32_t op) {
  return ((static_cast<uint32_t>(base) + op) | 0x88800u) << 2;
}

// The identify request: a fixed control code on a buffer used both ways.
constexpr uint32_t kZrlIdentifyCode = 0x9AA52B64;
constexpr size_t kZrlIdentifySize = 112;
constexpr size_t kZrlInterfaceNameOffset = 32;

// An interface and the version window a client of ours works with: the
// device's version must be at least min_version and the oldest client it
// accepts at most max_oldest.
struct zrl_interface_t {
  const char* name;
  uint32_t min_version;
  uint32_t max_oldest;
};
constexpr zrl_interface_t kZrlControlInterface{"com.tarvikos.zrl.control", 10, 12};
constexpr zrl_interface_t kZrlPinInterface{"com.tarvikos.ipcpin", 1, 1};

// Fills the identify buffer: -1 at offset 8, the interface name from offset
// 32 (cut to 79 bytes and terminated), zeros elsewhere.
void zrl_identify_request(uint8_t buf[kZrlIdentifySize], const char* interface_name);
// Reads the answer: version at 0, oldest accepted client at 4, base at 8.
// Errors: 0, 1305 (the version window does not fit).
uint32_t zrl_identify_answer(const uint8_t buf[kZrlIdentifySize], const zrl_interface_t& want,
                             int32_t* base);

// Identifies an open device. Errors: 0, 1305, the device's.
uint32_t zrl_identify(os_handle_t h, const zrl_interface_t& want, int32_t* base);

struct zrl_connection_t {
  os_handle_t handle = kInvalidHandle;
  int32_t base = 0;
};

// Opens the device and identifies it; any failure closes the handle and
// leaves the connection invalid. Errors: 0, 1305, the open's, the device's.
uint32_t zrl_connect(const char* device, const zrl_interface_t& want, zrl_connection_t* out);
// Sends operation op. Errors: 0, 87, the device's.
uint32_t zrl_send(const zrl_connection_t& c, uint32_t op, const void* in, size_t in_size,
                  void* out, size_t out_size, size_t* returned);
// Closes the handle and leaves the connection invalid.
void zrl_disconnect(zrl_connection_t* c);
