// A minimal 64-bit executable image for the carrier tests: headers in the
// first 0x200 bytes, one code section of 0x200 bytes holding "ret", and
// optionally a certificate table behind the section data.
#pragma once
#include <cstdint>
#include <vector>

#include "container/le.h"

namespace fixture {

constexpr uint32_t kPeSectionEnd = 0x400;
constexpr uint32_t kPeCertDir = 0x40 + 24 + 112 + 4 * 8;  // data directory 4

inline std::vector<uint8_t> make_pe(size_t trailing = 0) {
  using ciso_le::put16;
  using ciso_le::put32;
  std::vector<uint8_t> img(kPeSectionEnd + trailing, 0);
  uint8_t* p = img.data();
  p[0] = 'M', p[1] = 'Z';
  put32(p + 60, 0x40);
  uint8_t* nt = p + 0x40;
  nt[0] = 'P', nt[1] = 'E';
  put16(nt + 4, 0x8664);       // machine
  put16(nt + 6, 1);            // sections
  put16(nt + 20, 240);         // optional header size
  put16(nt + 22, 0x22);        // executable, large-address aware
  uint8_t* opt = nt + 24;
  put16(opt, 0x20B);
  put32(opt + 4, 0x200);       // size of code
  put32(opt + 16, 0x1000);     // entry point
  put32(opt + 20, 0x1000);     // base of code
  ciso_le::put64(opt + 24, 0x140000000ull);
  put32(opt + 32, 0x1000);     // section alignment
  put32(opt + 36, 0x200);      // file alignment
  put16(opt + 40, 6);          // OS version
  put16(opt + 48, 6);          // subsystem version
  put32(opt + 56, 0x2000);     // size of image
  put32(opt + 60, 0x200);      // size of headers
  put16(opt + 68, 3);          // console subsystem
  put16(opt + 70, 0x8160);     // DLL characteristics: NX, dynamic base, high entropy, terminal server
  ciso_le::put64(opt + 72, 0x100000);
  ciso_le::put64(opt + 80, 0x1000);
  ciso_le::put64(opt + 88, 0x100000);
  ciso_le::put64(opt + 96, 0x1000);
  put32(opt + 108, 16);        // data directories
  uint8_t* sec = opt + 240;
  memcpy(sec, ".text", 5);
  put32(sec + 8, 0x200);       // virtual size
  put32(sec + 12, 0x1000);     // virtual address
  put32(sec + 16, 0x200);      // raw size
  put32(sec + 20, 0x200);      // raw pointer
  put32(sec + 36, 0x60000020); // code, execute, read
  p[0x200] = 0xC3;             // ret
  for (size_t i = 0; i < trailing; ++i) img[kPeSectionEnd + i] = uint8_t(0xA0 + i % 7);  // like a symbol table
  return img;
}

// Appends a certificate table of one entry (revision 0x200, type 2, junk
// content) at the end of the image and points directory 4 at it.
inline void add_certificate_table(std::vector<uint8_t>* img, uint32_t content = 100) {
  while (img->size() % 8) img->push_back(0);
  const uint32_t at = uint32_t(img->size()), len = 8 + content;
  img->resize(at + ((len + 7) & ~7u), 0);
  ciso_le::put32(img->data() + at, len);
  ciso_le::put16(img->data() + at + 4, 0x200);
  ciso_le::put16(img->data() + at + 6, 2);
  for (uint32_t i = 0; i < content; ++i) (*img)[at + 8 + i] = uint8_t(i * 7);
  ciso_le::put32(img->data() + kPeCertDir, at);
  ciso_le::put32(img->data() + kPeCertDir + 4, uint32_t(img->size() - at));
}

}  // namespace fixture
