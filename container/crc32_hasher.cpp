#include <new>

#include "container/crc32.h"
#include "container/hasher.h"
#include "container/le.h"

namespace {

// The running CRC-32; its digest is the value as 4 bytes, low byte first.
class Crc32Hasher final : public CisoHasher {
 public:
  void release() override { delete this; }
  size_t digest_size() const override { return 4; }
  void reset() override { crc_ = 0; }
  void update(const void* data, size_t len) override { crc_ = crc32_update(crc_, data, len); }
  void finish(uint8_t* out) override { ciso_le::put32(out, crc_); }

 private:
  uint32_t crc_ = 0;
};

}  // namespace

CisoHasher* crc32_hasher_create() { return new (std::nothrow) Crc32Hasher(); }
