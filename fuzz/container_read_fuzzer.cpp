// Reading from a container: the first 16 bytes of the input choose read
// ranges, the rest is a container in memory. Reads with and without a
// buffer, across blocks and past the media's end, must only ever fail with
// an error number.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "container/reader.h"

namespace {

class OnePassword final : public CisoPasswordSource {
 public:
  const char* next_password() override { return asked_++ ? nullptr : "pw"; }

 private:
  int asked_ = 0;
};

uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  constexpr size_t kChoices = 16;
  constexpr uint32_t kMaxRead = 256 * 1024;
  if (size < kChoices) return 0;
  CisoReader* r = nullptr;
  OnePassword pw;
  if (ciso_identify_memory(data + kChoices, size - kChoices, &r) == 0 && r->open(&pw) == 0) {
    const uint64_t media = r->media_size();
    std::vector<uint8_t> buf(kMaxRead);
    for (size_t i = 0; i < kChoices; i += 4) {
      const uint32_t v = le32(data + i);
      const uint64_t offset = media ? (uint64_t(v) * 977) % (media + 4096) : v;
      const uint32_t len = (v >> 7) % kMaxRead;
      r->read(offset, (v & 1) ? nullptr : buf.data(), len);
    }
  }
  if (r) r->release();
  return 0;
}
