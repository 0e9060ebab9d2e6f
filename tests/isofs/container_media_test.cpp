// An image streamed from the image writer into a container and loaded back
// through the container reader: the packer's path and the stub's.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "isofs/ciso_media.h"
#include "tests/isofs/volume_walk.h"

using namespace isofs_test;

namespace {

uint32_t read_string(void*, void* user, uint64_t offset, void* buffer, size_t size) {
  std::memcpy(buffer, static_cast<const std::string*>(user)->data() + offset, size);
  return 0;
}

// A container of an image holding big.bin (300 KiB of text) and small.txt.
void pack(CisoMemoryOutput* out, const std::string& big, const std::string& small) {
  IsoFs::IsoImageWriter image;
  image.add_file(image.root(), "big.bin", big.size(), 0, const_cast<std::string*>(&big));
  image.add_file(image.root(), "small.txt", small.size(), 0, const_cast<std::string*>(&small));
  ASSERT_EQ(image.layout(nullptr), 0u);
  CisoWriterSettings settings;
  settings.block_size = 64 * 1024;
  settings.threads = 1;
  settings.compression = ciso::compress_deflate;
  CisoWriter* writer = nullptr;
  ASSERT_EQ(CisoWriter::create(settings, out, &writer), 0u);
  IsoFs::CisoWriterSink sink(writer);
  EXPECT_EQ(image.write(&sink, read_string, nullptr), 0u);
  EXPECT_EQ(writer->finish(), 0u);
  writer->release();
}

void load_container(Loaded* m, const CisoMemoryOutput& out) {
  CisoReader* reader = nullptr;
  ASSERT_EQ(ciso_identify_memory(out.part_data(0), out.part_size(0), &reader), 0u);
  ZrlesMedia* source = ciso_media_create(reader);
  ASSERT_EQ(source->open(nullptr), 0u);
  m->load(source);
}

std::string text(size_t n) {
  std::string s;
  while (s.size() < n) s += "line " + std::to_string(s.size()) + " of the big file\n";
  return s.substr(0, n);
}

TEST(ContainerMedia, LoadsAnImagePackedIntoAContainer) {
  const std::string big = text(300 * 1024), small = "small";
  CisoMemoryOutput out;
  pack(&out, big, small);
  Loaded m;
  load_container(&m, out);
  ASSERT_EQ(m.status, 0u);
  for (const auto& [name, data] : {std::pair{"big.bin", &big}, std::pair{"small.txt", &small}}) {
    Opened f = open_path(m.volume, name);
    ASSERT_EQ(f.status, 0u);
    EXPECT_TRUE(read_all(f.file) == *data) << name;
    f.file->release();
  }
}

TEST(ContainerMedia, DamagedBlockFailsTheReadInsteadOfGivingWrongBytes) {
  const std::string big = text(300 * 1024);
  CisoMemoryOutput out;
  pack(&out, big, "small");
  // The image's first 64 KiB block holds the descriptors and directories;
  // damage the container somewhere after it, inside big.bin's blocks.
  out.part_data(0)[out.part_size(0) / 3] ^= 0x40;
  Loaded m;
  load_container(&m, out);
  ASSERT_EQ(m.status, 0u);
  Opened f = open_path(m.volume, "big.bin");
  ASSERT_EQ(f.status, 0u);
  uint32_t status = 0;
  const std::string got = read_all(f.file, &status);
  EXPECT_EQ(status, 11u);
  EXPECT_EQ(got, big.substr(0, got.size()));
  f.file->release();
}

}  // namespace
