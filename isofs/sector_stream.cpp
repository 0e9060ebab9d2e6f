/*
 * Streams a file's data along its extent chain. fill loads one sector into the caller's buffer and
 * limits what it offers to the bytes the file size still allows. read hands those bytes out while
 * tracking their medium position and the total consumed, and align uses that total.
 */
#include "isofs/sector_stream.h"

#include <cstring>

#include "base/errors.h"
#include "isofs/media.h"

namespace IsoFs {

SectorStream::SectorStream(Media* media, const File* file, uint8_t* buffer)
    : media_(media),
      buffer_(buffer),
      data_offset_(file->data_offset),
      remaining_(file->fi.fileSize),
      start_(file->first.start),
      count_(file->first.count),
      next_(file->first.next) {}

// Loads the next sector of the data. The data offset applies to the first
// sector only, and never lets a byte come from outside the buffer.
uint32_t SectorStream::fill() {
  // Empty extents are skipped; running off the chain ends the data.
  while (count_ == 0) {
    if (!next_) return werr::handle_eof;
    start_ = next_->start;
    count_ = next_->count;
    next_ = next_->next;
  }
  if (remaining_ == 0) return werr::handle_eof;
  position_ = uint64_t{start_} * kSectorSize;
  // An extent starting at sector 0 yields zero sectors without reading, and start_ stays 0 for the
  // whole extent.
  if (start_ == 0) {
    std::memset(buffer_, 0, kSectorSize);
  } else {
    if (uint32_t status = media_->read_bytes(position_, buffer_, kSectorSize)) return status;
    ++start_;
  }
  --count_;
  uint32_t skip = 0;
  if (first_sector_) {
    // Taking a data offset of 100 as an example, the first sector offers at most 1948 bytes,
    // beginning at medium position start * 2048 + 100.
    skip = data_offset_ < kSectorSize ? data_offset_ : kSectorSize;
    first_sector_ = false;
  }
  position_ += skip;
  const uint32_t room = kSectorSize - skip;
  available_ = remaining_ < room ? static_cast<uint32_t>(remaining_) : room;
  remaining_ -= available_;
  return available_ ? werr::ok : werr::handle_eof;
}

uint32_t SectorStream::read(void* dest, size_t n, uint64_t* position) {
  uint8_t* out = static_cast<uint8_t*>(dest);
  bool first_byte = true;
  while (n > 0) {
    if (available_ == 0) {
      if (uint32_t status = fill()) return status;
      continue;
    }
    if (first_byte && position) *position = position_;
    first_byte = false;
    const uint32_t take = n < available_ ? static_cast<uint32_t>(n) : available_;
    if (out) {
      // position_ begins at a sector boundary plus the skip, so its remainder modulo the sector
      // size indexes the buffer.
      std::memcpy(out, buffer_ + position_ % kSectorSize, take);
      out += take;
    }
    available_ -= take;
    position_ += take;
    consumed_ += take;
    n -= take;
  }
  return werr::ok;
}

uint32_t SectorStream::align(uint32_t granule) {
  // Alignment counts data bytes, not medium bytes, so boundaries are relative to the start of the
  // data.
  const uint64_t over = consumed_ % granule;
  return over ? read(nullptr, granule - over) : werr::ok;
}

}  // namespace IsoFs
