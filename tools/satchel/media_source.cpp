/*
 * Feeds the media for packing into a sink: an image file is copied as it is in 1 MiB chunks, while
 * a directory is read by IsoTreeReader into an IsoImageWriter, laid out so its size is known, then
 * written through the sink.
 */
#include "tools/satchel/media_source.h"

#include <vector>

#include "isofs/iso_tree_source.h"
#include "platform/file.h"

namespace {

constexpr size_t kChunk = 1 << 20;

uint32_t stream_image_file(const char* path, IsoFs::IsoSink* sink, uint64_t* media_size) {
  os_handle_t h;
  uint32_t e = file_open(path, file_flag::read_data, &h);
  if (e) return e;
  std::vector<uint8_t> buffer(kChunk);
  uint64_t offset = 0;
  for (;;) {
    size_t done = 0;
    // A read of zero bytes ends the loop as end of file; media_size is set to the bytes passed on
    // even when an error stops the loop.
    if ((e = file_read_at(h, offset, buffer.data(), buffer.size(), &done)) || done == 0) break;
    if ((e = sink->write(buffer.data(), done))) break;
    offset += done;
  }
  file_close(h);
  *media_size = offset;
  return e;
}

}  // namespace

uint32_t stream_media(const char* source, IsoFs::IsoSink* sink, uint64_t* media_size) {
  bool is_directory = false;
  if (uint32_t e = file_exists(source, &is_directory)) return e;
  if (!is_directory) return stream_image_file(source, sink, media_size);
  IsoFs::IsoImageWriter writer;
  IsoFs::IsoTreeReader tree;
  if (uint32_t e = tree.add_tree(&writer, writer.root(), source)) return e;
  // Layout must come before write; it is what gives media_size for a directory.
  if (uint32_t e = writer.layout(media_size)) return e;
  return writer.write(sink, IsoFs::IsoTreeReader::read, &tree);
}
