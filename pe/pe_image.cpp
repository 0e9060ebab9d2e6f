/*
 * Validates a PE image held in memory and records where its headers, data directories and section
 * table lie. section_at and directory then read those places with no further bounds checks, so
 * parse_image must succeed first. It checks the MZ and PE signatures, the optional header magic
 * and size, that the section table lies inside the data, and that no section reaches past 32 bits;
 * only then is *out written. image_checksum stands apart and sums the file as 16-bit words.
 */
#include "pe/pe_image.h"

#include <cstring>

#include "base/errors.h"

namespace pe {

namespace {
// The subtraction is done only after offset <= size holds, so offset + length cannot overflow.
bool fits(size_t size, uint64_t offset, uint64_t length) { return offset <= size && length <= size - offset; }
}  // namespace

uint32_t parse_image(const uint8_t* d, size_t size, image_t* out) {
  image_t im{};
  im.data = d;
  im.size = size;
  if (!fits(size, 0, 64) || d[0] != 'M' || d[1] != 'Z') return werr::bad_format;
  im.header_offset = rd32(d + 60);
  // The 4-byte signature and the 20-byte file header must fit at a 4-byte-aligned offset.
  if (im.header_offset % 4 || !fits(size, im.header_offset, 24)) return werr::bad_format;
  const uint8_t* h = d + im.header_offset;
  if (std::memcmp(h, "PE\0\0", 4) != 0) return werr::bad_format;
  im.section_count = rd16(h + 6);
  im.optional_size = rd16(h + 20);
  im.optional_offset = im.header_offset + 24;
  // 224 bytes is a 32-bit optional header with all 16 directories. A 64-bit one needs the 240
  // bytes checked below.
  if (im.section_count == 0 || im.optional_size % 4 || im.optional_size < 224) return werr::bad_format;
  if (!fits(size, im.optional_offset, im.optional_size)) return werr::bad_format;
  const uint8_t* o = d + im.optional_offset;
  const uint16_t magic = rd16(o);
  if (magic == 0x20B && im.optional_size >= 240) {
    im.is_64 = true;
  } else if (magic != 0x10B) {
    return werr::bad_format;
  }
  im.section_alignment = rd32(o + 32);
  im.file_alignment = rd32(o + 36);
  im.size_of_headers = rd32(o + 60);
  const uint32_t count_at = im.is_64 ? 108 : 92;
  im.directory_count = rd32(o + count_at);
  im.directory_offset = im.optional_offset + count_at + 4;
  // Clamps the declared directory count to what the optional header has room for: a 32-bit header
  // of 224 bytes holds (224 - 96) / 8 = 16 entries.
  const uint32_t room = (im.optional_size - (count_at + 4)) / 8;
  if (im.directory_count > room) im.directory_count = room;
  im.section_table = im.optional_offset + im.optional_size;
  if (!fits(size, im.section_table, uint64_t(im.section_count) * kSectionHeaderSize)) return werr::bad_format;
  for (uint16_t i = 0; i < im.section_count; ++i) {
    const section_t s = section_at(im, i);
    const uint64_t raw_end = uint64_t(s.raw_offset) + s.raw_size;
    // Both ends must fit in 32 bits, so later uint32_t sums of a raw offset and a delta cannot
    // wrap.
    if (raw_end > 0xFFFFFFFFu || uint64_t(s.virtual_address) + s.raw_size > 0xFFFFFFFFu) return werr::bad_format;
    if (raw_end > im.section_data_end) im.section_data_end = uint32_t(raw_end);
  }
  *out = im;
  return werr::ok;
}

section_t section_at(const image_t& im, uint16_t index) {
  const uint8_t* s = im.data + im.section_table + size_t(index) * kSectionHeaderSize;
  section_t out{};
  // The 8 name bytes need not end in NUL; the ninth byte, zeroed by out{}, terminates the name.
  std::memcpy(out.name, s, 8);
  out.virtual_size = rd32(s + 8);
  out.virtual_address = rd32(s + 12);
  out.raw_size = rd32(s + 16);
  out.raw_offset = rd32(s + 20);
  out.characteristics = rd32(s + 36);
  return out;
}

void directory(const image_t& im, uint32_t index, uint32_t* address, uint32_t* size) {
  *address = *size = 0;
  if (index >= im.directory_count) return;
  const uint8_t* e = im.data + im.directory_offset + size_t(index) * 8;
  *address = rd32(e);
  *size = rd32(e + 4);
}

bool rva_to_offset(const image_t& im, uint32_t rva, uint32_t size, uint32_t* offset) {
  for (uint16_t i = 0; i < im.section_count; ++i) {
    const section_t s = section_at(im, i);
    // Only the raw part counts: an address in a zero-filled tail beyond raw_size finds no section.
    if (rva < s.virtual_address || rva - s.virtual_address >= s.raw_size) continue;
    const uint32_t delta = rva - s.virtual_address;
    // Example: virtual address 0x1000, raw size 0x200, rva 0x11F0 and size 0x20 give a delta of
    // 0x1F0 with only 0x10 bytes left, so the result is false.
    if (size > s.raw_size - delta || !fits(im.size, uint64_t(s.raw_offset) + delta, size)) return false;
    *offset = s.raw_offset + delta;
    return true;
  }
  return false;
}

// Adds little-endian 16-bit words with end-around carry, skipping the two words of the checksum
// field, then adds the file length. An odd last byte counts as a low byte. checksum_offset must be
// even for i, which steps by 2, to meet it.
uint32_t image_checksum(const uint8_t* data, size_t size, uint32_t checksum_offset) {
  uint64_t sum = 0;
  for (size_t i = 0; i < size; i += 2) {
    if (i == checksum_offset || i == size_t(checksum_offset) + 2) continue;
    uint32_t word = data[i];
    if (i + 1 < size) word |= uint32_t(data[i + 1]) << 8;
    sum += word;
    sum = (sum & 0xFFFF) + (sum >> 16);
  }
  sum = (sum & 0xFFFF) + (sum >> 16);
  return uint32_t(sum) + uint32_t(size);
}

}  // namespace pe
