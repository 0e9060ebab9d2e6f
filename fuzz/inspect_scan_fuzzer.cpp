// Describing a container's files as `satchel inspect` does, without
// trusting them: the input is one file "c" (its length in the first four
// bytes) and the rest a sibling part file "c.001".
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tools/satchel/cmd_inspect_scan.h"

namespace {

class TwoFiles final : public CisoFiles {
 public:
  TwoFiles(const uint8_t* data, size_t size) {
    uint32_t first = 0;
    if (size >= 4) memcpy(&first, data, 4), data += 4, size -= 4;
    first = size ? uint32_t(first % (size + 1)) : 0;
    c_ = {data, first};
    sibling_ = {data + first, size - first};
  }
  uint32_t open(const char* path, CisoSource** out) override {
    const slice_t& s = strcmp(path, "c") == 0 ? c_ : sibling_;
    if (strcmp(path, "c") != 0 && strcmp(path, "c.001") != 0) return 2;
    return ciso_memory_source_create(s.data, s.size, out);
  }
  uint32_t siblings(const char*, uint32_t (*visit)(void*, const char*), void* ctx) override {
    return sibling_.size ? visit(ctx, "c.001") : 0;
  }

 private:
  struct slice_t {
    const uint8_t* data = nullptr;
    size_t size = 0;
  };
  slice_t c_, sibling_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  TwoFiles files(data, size);
  std::vector<scanned_part_t> parts;
  scan_parts(&files, "c", &parts);
  scanned_media_t media;
  scan_media(&files, parts, "pw", &media);
  return 0;
}
