// Identifying the extension's devices and sending them operations.
#include "fsp/mount/control_device.h"

#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "fsp/mount/device.h"
#include "fsp/mount/le_bytes.h"
#include "platform/file.h"

void zrl_identify_request(uint8_t buf[kZrlIdentifySize], const char* interface_name) {
  memset(buf, 0, kZrlIdentifySize);
  // One buffer serves both ways: offset 8 carries -1 in the request and the base in the answer.
  zrl_store32(buf + 8, 0xFFFFFFFFu);
  // The bound is the room left from the name offset to the end of the buffer.
  str_copy(reinterpret_cast<char*>(buf + kZrlInterfaceNameOffset),
           kZrlIdentifySize - kZrlInterfaceNameOffset, interface_name);
}

uint32_t zrl_identify_answer(const uint8_t buf[kZrlIdentifySize], const zrl_interface_t& want,
                             int32_t* base) {
  const uint32_t version = zrl_load32(buf);
  const uint32_t oldest = zrl_load32(buf + 4);
  // For kZrlControlInterface {10, 12}, a device at version 9 fails, one at version 11 accepting
  // clients from 13 fails, and one at version 11 accepting from 12 passes.
  if (version < want.min_version || oldest > want.max_oldest) return werr::unknown_revision;
  *base = static_cast<int32_t>(zrl_load32(buf + 8));
  return werr::ok;
}

uint32_t zrl_identify(os_handle_t h, const zrl_interface_t& want, int32_t* base) {
  uint8_t buf[kZrlIdentifySize];
  zrl_identify_request(buf, want.name);
  const uint32_t err =
      zrl_device_control(h, kZrlIdentifyCode, buf, sizeof buf, buf, sizeof buf, nullptr);
  return err ? err : zrl_identify_answer(buf, want, base);
}

uint32_t zrl_connect(const char* device, const zrl_interface_t& want, zrl_connection_t* out) {
  *out = zrl_connection_t{};
  os_handle_t h;
  uint32_t err = zrl_device_open(device, &h);
  if (!err) err = zrl_identify(h, want, &out->base);
  if (err) {
    file_close(h);
    // base is cleared again in case identify wrote it before the connection was given up.
    out->base = 0;
    return err;
  }
  out->handle = h;
  return werr::ok;
}

uint32_t zrl_send(const zrl_connection_t& c, uint32_t op, const void* in, size_t in_size,
                  void* out, size_t out_size, size_t* returned) {
  // Worked code: with base 0 and op 3, (3 | 0x88800) << 2 gives 0x22200C.
  return zrl_device_control(c.handle, zrl_control_code(c.base, op), in, in_size, out, out_size,
                            returned);
}

void zrl_disconnect(zrl_connection_t* c) {
  // After the reset the handle is kInvalidHandle, so the connection is left invalid.
  file_close(c->handle);
  *c = zrl_connection_t{};
}
