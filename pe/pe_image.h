// A 64-bit or 32-bit Windows executable image held in memory: its headers,
// section table and data directories, read with every offset checked.
//
// Errors: 11 (bad format) for anything that is not a well-formed image.
#pragma once
#include <cstddef>
#include <cstdint>

namespace pe {

struct section_t {
  char name[9];
  uint32_t virtual_size;
  uint32_t virtual_address;
  uint32_t raw_size;
  uint32_t raw_offset;
  uint32_t characteristics;
};

struct image_t {
  const uint8_t* data;
  size_t size;
  uint32_t header_offset;        // "PE\0\0"
  uint32_t optional_offset;      // optional header
  uint16_t optional_size;
  bool is_64;
  uint32_t section_table;        // file offset of the first section header
  uint16_t section_count;
  uint32_t section_alignment;
  uint32_t file_alignment;
  uint32_t size_of_headers;
  uint32_t directory_count;
  uint32_t directory_offset;     // file offset of data directory 0
  uint32_t section_data_end;     // largest raw offset + raw size
};

constexpr uint32_t kDirResources = 2;
constexpr uint32_t kDirCertificates = 4;
constexpr size_t kSectionHeaderSize = 40;

uint32_t parse_image(const uint8_t* data, size_t size, image_t* out);
section_t section_at(const image_t& image, uint16_t index);
// Data directory i as (address, size); {0, 0} past the directory count.
void directory(const image_t& image, uint32_t index, uint32_t* address, uint32_t* size);
// File offset of an address inside a section's raw data with size bytes
// available there; false when no section holds it.
bool rva_to_offset(const image_t& image, uint32_t rva, uint32_t size, uint32_t* offset);

// The standard image checksum over a file whose checksum field is at
// checksum_offset (the field itself counts as zero).
uint32_t image_checksum(const uint8_t* data, size_t size, uint32_t checksum_offset);

inline uint16_t rd16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t rd32(const uint8_t* p) { return uint32_t(p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24); }
inline void wr16(uint8_t* p, uint16_t v) { p[0] = uint8_t(v); p[1] = uint8_t(v >> 8); }
inline void wr32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

}  // namespace pe
