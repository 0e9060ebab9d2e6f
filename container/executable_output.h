// Writer output that makes part 0 of a container the payload of an
// executable image (see pe_frame.h): the inner output receives, as part 0,
// the image's head, the part and the image's certificate table; later parts
// pass through unchanged.
//
// Without a certificate table in the image, part 0 streams straight
// through. With one, the table's new place depends on the part's length, so
// part 0 is held in memory until it ends: sign after packing where possible.
#pragma once
#include <cstddef>
#include <cstdint>

#include "container/byte_buffer.h"
#include "container/writer.h"

class CisoExecutableOutput final : public CisoOutput {
 public:
  // image and inner must outlive the output.
  CisoExecutableOutput(const void* image, size_t len, CisoOutput* inner) : image_(image), len_(len), inner_(inner) {}
  CisoExecutableOutput(const CisoExecutableOutput&) = delete;
  CisoExecutableOutput& operator=(const CisoExecutableOutput&) = delete;

  // Errors of ciso_pe_frame for part 0 (11 for an image that is not an
  // executable image), of the inner output, 14.
  uint32_t begin_part(uint32_t index) override;
  uint32_t write(const void* data, size_t len) override;
  uint32_t finish() override;

 private:
  uint32_t flush_part0();

  const void* image_;
  size_t len_;
  CisoOutput* inner_;
  bool holding_ = false;  // part 0 waits in held_ for its length
  ciso_bytes_t held_;
};
