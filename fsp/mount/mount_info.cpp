// The mount information record: parsing it and asking the extension for it
// with a buffer that grows to the length the record says it needs.
#include "fsp/mount/mount_info.h"

#include <cstdlib>

#include "base/errors.h"
#include "base/str.h"
#include "fsp/mount/control_device.h"
#include "fsp/mount/le_bytes.h"
#include "fsp/mount/zrl_mount.h"

namespace {

constexpr size_t kFirstAnswer = 0x8000;
constexpr size_t kNumberOffsets[4] = {8, 16, 20, 24};
constexpr size_t kByteOffset = 28;

}  // namespace

uint32_t zrl_parse_mount_info(const uint8_t* data, size_t size, zrl_mount_info_t* out) {
  // Frees the texts from any earlier parse before counting failures, so only this parse's
  // allocations are judged.
  out->mp.release_all();
  const uint32_t failures = out->mp.failure_count();
  size_t end = size;
  // The leading length field can only shorten the record. With size 200, a length of 150 gives end
  // 150, while a length of 500 keeps end at 200.
  if (size >= 4 && zrl_load32(data) < end) end = zrl_load32(data);
  // The record must reach past the byte field at offset 28.
  if (end <= kByteOffset) return werr::bad_format;
  for (int i = 0; i < 4; ++i) out->numbers[i] = zrl_load32(data + kNumberOffsets[i]);
  out->byte = data[kByteOffset];
  size_t at = kZrlMountInfoFixed;
  for (const char*& text : out->texts) {
    const size_t left = at < end ? end - at : 0;
    // Texts that start at or past end become empty strings rather than reads beyond the record.
    const char* start = left ? reinterpret_cast<const char*>(data + at) : "";
    // Because the length is bounded, an unterminated final text stops at end.
    const size_t len = str_nlen(start, left);
    text = mp_dup(&out->mp, start, len);
    at += len + 1;
  }
  return out->mp.failure_count() != failures ? werr::out_of_memory : werr::ok;
}

const char* zrl_mount_directory(const zrl_mount_info_t* info) {
  return str_is_empty(info->texts[2]) ? info->texts[5] : info->texts[2];
}

uint32_t zrl_query_mount_info(os_handle_t control, zrl_mount_info_t* out) {
  // The handle is borrowed and is not closed here.
  zrl_connection_t c{control, 0};
  uint32_t err = zrl_identify(control, kZrlControlInterface, &c.base);
  size_t size = kFirstAnswer;
  while (!err) {
    auto* buf = static_cast<uint8_t*>(calloc(size, 1));
    if (!buf) return werr::out_of_memory;
    size_t got = 0;
    err = zrl_send(c, zrl_op::mount_info, nullptr, 0, buf, size, &got);
    // The first four bytes of the answer give the length the record needs.
    const size_t needed = got >= 4 ? zrl_load32(buf) : 0;
    if (!err && needed > size) {
      // For example, a 0x8000 buffer whose answer asks for 0x9000 is freed, and the request is
      // sent again with 0x9000.
      size = needed;
    } else if (!err) {
      err = zrl_parse_mount_info(buf, got, out);
      free(buf);
      return err;
    }
    free(buf);
  }
  return err;
}
