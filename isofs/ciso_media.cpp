/*
 * Adapts a container reader to the sector-source interface: each call forwards to the reader, and
 * release() frees the reader before the adapter itself.
 */
#include "isofs/ciso_media.h"

#include <new>

namespace {
class CisoMedia final : public ZrlesMedia {
 public:
  explicit CisoMedia(CisoReader* reader) : reader_(reader) {}
  void release() override {
    reader_->release();
    delete this;
  }
  uint32_t open(CisoPasswordSource* passwords) override { return reader_->open(passwords); }
  uint64_t size() override { return reader_->media_size(); }
  uint32_t read(uint64_t offset, void* buffer, size_t length) override { return reader_->read(offset, buffer, length); }
  void close_files() override { reader_->close_files(); }

 private:
  // The private destructor means the adapter ends only through release(), so the reader is never
  // left behind.
  ~CisoMedia() = default;
  CisoReader* reader_;
};
}  // namespace

ZrlesMedia* ciso_media_create(CisoReader* reader) { return new (std::nothrow) CisoMedia(reader); }
