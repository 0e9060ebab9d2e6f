/*
 * Appends a section holding a rebuilt resource tree to a PE image and points the resource
 * directory at it. rewrite_resources first checks for room for one more section header. It builds
 * the tree for the first virtual address past every section and places it after the last raw data.
 * It then fixes the section count, image size and directories, and writes the checksum last.
 */
#include "pe/resource_edit.h"

#include <cstring>

#include "base/errors.h"

namespace pe {

namespace {

constexpr uint32_t kSectionFlags = 0x40000040;  // initialised data, readable
constexpr char kSectionName[8] = {'.', 'r', 's', 'r', 'c', '2', 0, 0};

// Rounds up to a multiple of a; for example, align(0x1234, 0x200) is 0x1400. An a of 0 leaves v as
// it is.
uint32_t align(uint64_t v, uint32_t a) { return a ? uint32_t((v + a - 1) / a * a) : uint32_t(v); }

// The first free virtual address: the highest section end, using the larger of virtual and raw
// size, rounded up. Sections ending at 0x5234 with alignment 0x1000 give 0x6000.
uint32_t image_end(const image_t& im) {
  uint64_t end = 0;
  for (uint16_t i = 0; i < im.section_count; ++i) {
    const section_t s = section_at(im, i);
    const uint64_t span = s.virtual_size > s.raw_size ? s.virtual_size : s.raw_size;
    if (s.virtual_address + span > end) end = s.virtual_address + span;
  }
  return align(end, im.section_alignment);
}

}  // namespace

uint32_t rewrite_resources(const uint8_t* data, size_t size, const resource_list_t& list,
                           std::vector<uint8_t>* out) {
  image_t im;
  if (uint32_t e = parse_image(data, size, &im)) return e;
  const uint32_t header_at = im.section_table + uint32_t(im.section_count) * kSectionHeaderSize;
  // The lowest raw offset of any section with data, capped at size_of_headers. The new 40-byte
  // header must end before it, or it would overwrite section data.
  uint32_t first_raw = im.size_of_headers;
  for (uint16_t i = 0; i < im.section_count; ++i) {
    const section_t s = section_at(im, i);
    if (s.raw_size && s.raw_offset < first_raw) first_raw = s.raw_offset;
  }
  // Also rejected: section data reaching past the input, and a 16-bit section count that cannot
  // grow. So is a directory table too short to hold the certificate entry cleared below.
  if (header_at + kSectionHeaderSize > first_raw || im.section_data_end > size ||
      im.section_count == 0xFFFF || im.directory_count <= kDirCertificates)
    return werr::bad_format;

  const uint32_t rva = image_end(im);
  const uint32_t raw_at = align(im.section_data_end, im.file_alignment);
  const std::vector<uint8_t> tree = build_resource_section(list, rva);
  const uint32_t raw_size = align(tree.size(), im.file_alignment);
  if (uint64_t(raw_at) + raw_size > 0xFFFFFFFFu || uint64_t(rva) + raw_size > 0xFFFFFFFFu) return werr::bad_format;

  // Only the bytes up to the end of the last section's raw data are kept; anything after them in
  // the input is not copied.
  out->assign(data, data + im.section_data_end);
  // Zero-fills the gap up to the file-aligned raw_at and the padding after the tree.
  out->resize(raw_at + size_t(raw_size), 0);
  std::memcpy(out->data() + raw_at, tree.data(), tree.size());

  uint8_t* b = out->data();
  uint8_t* s = b + header_at;
  std::memcpy(s, kSectionName, 8);
  // The virtual size is the tree's exact length; the raw size is its file-aligned length.
  wr32(s + 8, uint32_t(tree.size()));
  wr32(s + 12, rva);
  wr32(s + 16, raw_size);
  wr32(s + 20, raw_at);
  std::memset(s + 24, 0, 12);
  wr32(s + 36, kSectionFlags);

  wr16(b + im.header_offset + 6, uint16_t(im.section_count + 1));
  uint8_t* o = b + im.optional_offset;
  wr32(o + 56, align(uint64_t(rva) + tree.size(), im.section_alignment));  // size of image
  uint8_t* dirs = b + im.directory_offset;
  wr32(dirs + 8 * kDirResources, rva);
  wr32(dirs + 8 * kDirResources + 4, uint32_t(tree.size()));
  wr32(dirs + 8 * kDirCertificates, 0);  // the old signature no longer applies
  wr32(dirs + 8 * kDirCertificates + 4, 0);
  // Written last so the sum covers every edit above; image_checksum counts the field itself as
  // zero.
  const uint32_t checksum_at = im.optional_offset + 64;
  wr32(b + checksum_at, image_checksum(b, out->size(), checksum_at));
  return werr::ok;
}

}  // namespace pe
