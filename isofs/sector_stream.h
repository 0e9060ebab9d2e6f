// A forward reader over a file's data, sector by sector through one buffer:
// volume readers walk directory records with it. Every byte handed out comes
// with its absolute byte position on the medium, which names the entries.
#pragma once
#include <cstddef>
#include <cstdint>

#include "isofs/file.h"

namespace IsoFs {

class SectorStream {
 public:
  // Streams the data of file; buffer holds one sector and stays the caller's.
  SectorStream(Media* media, const File* file, uint8_t* buffer);

  // Copies n bytes to dest (null: skips them). *position (may be null)
  // receives the medium byte position of the first byte. Errors: 0, 38 (the
  // data ends first), the source's.
  uint32_t read(void* dest, size_t n, uint64_t* position = nullptr);
  // Skips forward to the next multiple of granule bytes of the data.
  uint32_t align(uint32_t granule);

 private:
  uint32_t fill();

  Media* media_;
  uint8_t* buffer_;
  uint32_t available_ = 0;
  uint32_t data_offset_;
  uint64_t position_ = 0;  // medium position of the next byte
  uint64_t consumed_ = 0;  // data bytes handed out so far
  uint64_t remaining_;
  uint32_t start_ = 0;
  uint32_t count_ = 0;
  const Extent* next_ = nullptr;
  bool first_sector_ = true;
};

}  // namespace IsoFs
