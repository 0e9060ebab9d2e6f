/*
 * Exposes a caller-owned memory block as a sector source; reads copy straight from it, and release
 * frees only the wrapper.
 */
#include "isofs/memory_media.h"

#include <cstring>
#include <new>

#include "base/errors.h"

namespace {
class MemoryMedia final : public ZrlesMedia {
 public:
  MemoryMedia(const void* data, size_t size) : data_(static_cast<const uint8_t*>(data)), size_(size) {}
  void release() override { delete this; }
  uint32_t open(CisoPasswordSource*) override { return werr::ok; }
  uint64_t size() override { return size_; }
  uint32_t read(uint64_t offset, void* buffer, size_t length) override {
    // Comparing length with size_ - offset avoids overflowing offset + length. With a size of
    // 4096, offset 4000 and length 200 fail because 200 > 96.
    if (offset > size_ || length > size_ - offset) return werr::handle_eof;
    std::memcpy(buffer, data_ + offset, length);
    return werr::ok;
  }
  void close_files() override {}

 private:
  ~MemoryMedia() = default;
  const uint8_t* data_;
  size_t size_;
};
}  // namespace

ZrlesMedia* memory_media_create(const void* data, size_t size) { return new (std::nothrow) MemoryMedia(data, size); }
