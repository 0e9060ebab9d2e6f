// Putting a container behind an executable image. Part 0 goes into the
// payload region, which starts at the end of the image's section data
// (rounded up to 32) and ends where a certificate table starts; whatever
// followed the section data in the image (a symbol table, say) is dropped.
// An existing certificate table moves behind the part and its directory
// entry follows it, so the table stays where the directory says. Signing
// after packing keeps the part inside the signed area: a signer appends its
// table behind the part.
#pragma once
#include <cstddef>
#include <cstdint>

struct ciso_pe_frame_t {
  uint8_t* head = nullptr;  // the image up to the payload region
  size_t head_len = 0;
  uint8_t* tail = nullptr;  // the certificate table, or nothing
  size_t tail_len = 0;

  ciso_pe_frame_t() = default;
  ~ciso_pe_frame_t();
  ciso_pe_frame_t(const ciso_pe_frame_t&) = delete;
  ciso_pe_frame_t& operator=(const ciso_pe_frame_t&) = delete;
};

// Frames a part of part_size bytes (a multiple of 32): the executable file is
// head, the part, tail. Errors: 11 when the image is not an executable image
// or its certificate table lies outside it, 87 when the part would push the
// table past 4 GiB, 14.
uint32_t ciso_pe_frame(const void* image, size_t len, uint64_t part_size, ciso_pe_frame_t* out);
