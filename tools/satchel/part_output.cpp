/*
 * Routes container parts: begin_part sends part 0 into the executable after zero padding and later
 * parts to the sibling file output; write follows that choice.
 */
#include "tools/satchel/part_output.h"

#include "base/format.h"
#include "platform/file.h"

std::string part_file_name(const std::string& exe_path, uint32_t index) {
  kv_mp_c mp;
  const char* name = mp_fmt_narrow(&mp, "%s.%03u", exe_path.c_str(), index);
  return name ? name : "";
}

uint32_t PackPartOutput::begin_part(uint32_t index) {
  parts_ = index + 1;
  in_exe_ = index == 0;
  if (!in_exe_) return siblings_.begin_part(index);
  static const uint8_t kZeros[32] = {};
  // Example: image_size 100 gives 100 % 32 = 4, so the pad is 28. An image of 96 gives (32 − 0) %
  // 32 = 0, so nothing is written.
  const size_t pad = size_t((32 - image_size_ % 32) % 32);  // part 0 starts on a 32-byte boundary
  return pad ? file_write(exe_, kZeros, pad) : 0;
}

uint32_t PackPartOutput::write(const void* data, size_t len) {
  return in_exe_ ? file_write(exe_, data, len) : siblings_.write(data, len);
}
