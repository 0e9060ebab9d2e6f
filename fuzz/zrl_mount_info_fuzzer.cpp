// The mount information record as the extension might answer it (the
// parser must not trust its length field). Beyond not crashing: a record
// that parses has eight texts, none longer than the bytes after the fixed
// part, and the texts together never take more bytes than the record has.
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "base/str.h"
#include "fsp/mount/mount_info.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  zrl_mount_info_t info;
  if (zrl_parse_mount_info(data, size, &info)) return 0;
  const size_t room = size > kZrlMountInfoFixed ? size - kZrlMountInfoFixed : 0;
  size_t total = 0;
  for (const char* text : info.texts) {
    check(text != nullptr);
    total += str_len(text) + 1;
  }
  check(total <= room + kZrlMountInfoTexts);
  check(zrl_mount_directory(&info) != nullptr);
  return 0;
}
