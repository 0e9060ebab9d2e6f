// The container reader as a medium's sector source, and the container
// writer as the image writer's sink: the packer streams an image straight
// into a container, and the stub loads the medium from one.
#pragma once
#include "container/reader.h"
#include "container/writer.h"
#include "isofs/iso_writer.h"
#include "isofs/zrles.h"

// A sector source over the reader, which it takes over (released with the
// source). Null when memory runs out; the caller then keeps the reader.
ZrlesMedia* ciso_media_create(CisoReader* reader);

namespace IsoFs {

// Passes the image's bytes to a container writer the caller owns.
class CisoWriterSink final : public IsoSink {
 public:
  explicit CisoWriterSink(CisoWriter* writer) : writer_(writer) {}
  uint32_t write(const void* data, size_t size) override { return writer_->write(data, size); }

 private:
  CisoWriter* writer_;
};

}  // namespace IsoFs
