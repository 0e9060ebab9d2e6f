/*
 * Exercises the PE resource code on a sample executable whose path the build supplies: it parses
 * the image, reads its resource tree, edits the list and rewrites the image. The rewritten bytes
 * are parsed and read back, so the writer is checked by the reader. In every round, parse_image
 * must succeed before read_resources is called on the resulting image_t. The malformed cases patch
 * single 32-bit words, or cut the file short, and expect status 11 from whichever step should
 * reject them.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pe/pe_image.h"
#include "pe/resource_edit.h"
#include "pe/resource_tree.h"

namespace {

using bytes_t = std::vector<uint8_t>;

// Reads the whole sample; if the file is missing, the result is empty and the first parse_image
// assertion fails.
bytes_t read_sample() {
  std::ifstream in(SATCHEL_PE_SAMPLE, std::ios::binary);
  return bytes_t((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Builds a resource from two name strings and text bytes with a fixed language, so set_resource
// can add or replace it.
pe::resource_t resource(const char* type, const char* name, const std::string& text) {
  pe::resource_t r;
  r.type = pe::resource_name(type);
  r.name = pe::resource_name(name);
  r.language = 1033;
  r.bytes.assign(text.begin(), text.end());
  return r;
}

// Matches only named types and names. Because "option"/"keep" here and "OPTION"/"KEEP" below find
// the same entry, resource_name must make these names compare equal regardless of case.
const pe::resource_t* find(const pe::resource_list_t& list, const char* type, const char* name) {
  const pe::resource_id_t t = pe::resource_name(type), n = pe::resource_name(name);
  for (const auto& r : list)
    if (r.type.is_name && r.type.name == t.name && r.name.is_name && r.name.name == n.name) return &r;
  return nullptr;
}

TEST(PeResources, ReadsTheCompilersTree) {
  const bytes_t image = read_sample();
  pe::image_t im;
  ASSERT_EQ(pe::parse_image(image.data(), image.size(), &im), 0u);
  EXPECT_TRUE(im.is_64);
  pe::resource_list_t list;
  ASSERT_EQ(pe::read_resources(im, &list), 0u);
  const pe::resource_t* keep = find(list, "option", "keep");
  ASSERT_NE(keep, nullptr);
  EXPECT_EQ(std::string(keep->bytes.begin(), keep->bytes.end()), "old");
  bool version = false, rcdata = false;
  for (const auto& r : list) {
    // Numeric ids are tested with !is_name first, so a named entry whose number field happens to
    // match is not counted.
    version |= !r.type.is_name && r.type.number == 16;
    rcdata |= !r.type.is_name && r.type.number == 10 && r.name.number == 7;
  }
  EXPECT_TRUE(version);
  EXPECT_TRUE(rcdata);
}

TEST(PeResources, RewriteKeepsOldEntriesAddsNewOnesAndDropsTrailingBytes) {
  bytes_t image = read_sample();
  pe::image_t im;
  ASSERT_EQ(pe::parse_image(image.data(), image.size(), &im), 0u);
  pe::resource_list_t list;
  ASSERT_EQ(pe::read_resources(im, &list), 0u);
  const size_t before = list.size();
  // This replaces the sample's keep entry rather than adding one, which is why three calls grow
  // the list by only two.
  pe::set_resource(&list, resource("OPTION", "KEEP", "new"));
  pe::set_resource(&list, resource("OPTION", "use_stderr", "true"));
  pe::set_resource(&list, resource("FILE", "SUPPORT", std::string("PK\0\1", 4)));
  ASSERT_EQ(list.size(), before + 2);
  image.insert(image.end(), {'j', 'u', 'n', 'k'});  // e.g. a symbol table

  bytes_t out;
  ASSERT_EQ(pe::rewrite_resources(image.data(), image.size(), list, &out), 0u);
  pe::image_t re;
  ASSERT_EQ(pe::parse_image(out.data(), out.size(), &re), 0u);
  // The rewrite adds a section for the new tree instead of growing an old one in place, so there
  // is exactly one more section.
  EXPECT_EQ(re.section_count, im.section_count + 1);
  // The appended junk must be gone: the image ends where the section data ends.
  EXPECT_EQ(re.section_data_end, out.size());
  // In the PE format the CheckSum field sits 64 bytes into the optional header, so the rewriter
  // must have stored a recomputed sum that matches the new bytes.
  const uint32_t checksum_at = re.optional_offset + 64;
  EXPECT_EQ(pe::rd32(out.data() + checksum_at), pe::image_checksum(out.data(), out.size(), checksum_at));
  pe::resource_list_t back;
  ASSERT_EQ(pe::read_resources(re, &back), 0u);
  ASSERT_EQ(back.size(), list.size());
  EXPECT_EQ(std::string(find(back, "OPTION", "KEEP")->bytes.begin(), find(back, "OPTION", "KEEP")->bytes.end()),
            "new");
  ASSERT_NE(find(back, "OPTION", "USE_STDERR"), nullptr);
  EXPECT_EQ(find(back, "FILE", "SUPPORT")->bytes.size(), 4u);
  // Every resource comes back byte for byte.
  for (const auto& r : list) {
    bool found = false;
    for (const auto& b : back)
      found |= b.type.is_name == r.type.is_name && b.type.name == r.type.name && b.type.number == r.type.number &&
               b.name.name == r.name.name && b.name.number == r.name.number && b.bytes == r.bytes;
    EXPECT_TRUE(found);
  }
}

TEST(PeResources, MalformedImagesAndTreesAreBadFormat) {
  const bytes_t image = read_sample();
  pe::image_t im;
  ASSERT_EQ(pe::parse_image(image.data(), image.size(), &im), 0u);
  uint32_t rva, size, base;
  // The resource directory's RVA is converted to a file offset, so the mutations below can patch
  // the tree's bytes directly.
  pe::directory(im, pe::kDirResources, &rva, &size);
  ASSERT_TRUE(pe::rva_to_offset(im, rva, size, &base));

  // Each case writes one 32-bit little-endian value.
  struct mutation_t {
    const char* what;
    size_t offset;
    uint32_t value;
    bool in_tree;  // the image still parses, only the tree is bad
  } mutations[] = {
      {"no MZ", 0, 0x00905A4E, false},
      {"header offset not a multiple of 4", 60, im.header_offset + 2, false},
      {"no sections (machine kept)", im.header_offset + 4, 0x00008664, false},
      {"root entry count beyond the directory", base + 12, 0xFFFF0000u, true},
      {"type entry points at a data entry", base + 20, 0x10, true},
      {"type entry points outside the tree", base + 20, 0x80000000u | 0x7FFFFFF0u, true},
      {"name string outside the tree", base + 16, 0x80000000u | 0x7FFFFFF0u, true},
      {"type entry points back at the root", base + 20, 0x80000000u, true},
  };
  // Each mutation works on a fresh copy, so exactly one word differs from the good sample.
  for (const auto& m : mutations) {
    bytes_t bad = image;
    pe::wr32(bad.data() + m.offset, m.value);
    pe::image_t bim;
    const uint32_t parsed = pe::parse_image(bad.data(), bad.size(), &bim);
    // Header mutations must already make parse_image fail; tree mutations must leave the image
    // parseable, so the failure is proven to come from read_resources.
    if (!m.in_tree) {
      EXPECT_EQ(parsed, 11u) << m.what;
      continue;
    }
    ASSERT_EQ(parsed, 0u) << m.what;
    pe::resource_list_t list;
    EXPECT_EQ(pe::read_resources(bim, &list), 11u) << m.what;
  }
  // Truncations inside the DOS header, inside the PE headers and inside the section table must all
  // be refused by parse_image itself.
  for (size_t cut : {size_t(10), size_t(100), size_t(im.section_table + 20)}) {
    pe::image_t t;
    EXPECT_EQ(pe::parse_image(image.data(), cut, &t), 11u) << cut;
  }
}

}  // namespace
