// An image streamed from the image writer into a container and loaded back
// through the container reader: the packer's path and the stub's.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>
#include <string>

#include "isofs/ciso_media.h"
#include "tests/isofs/volume_walk.h"

using namespace isofs_test;

namespace {

// Serves the image writer's file reads: user is the std::string handed to add_file, and offset and
// size index straight into its bytes; returning 0 reports success.
uint32_t read_string(void*, void* user, uint64_t offset, void* buffer, size_t size) {
  std::memcpy(buffer, static_cast<const std::string*>(user)->data() + offset, size);
  return 0;
}

// Collects the whole written image in memory, so the test can cut and move its sectors before
// packing it.
struct VectorSink final : IsoFs::IsoSink {
  std::vector<uint8_t> bytes;
  uint32_t write(const void* data, size_t size) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return 0;
  }
};

// A container of an image holding big.bin (300 KiB of text) and small.txt.
void pack(CisoMemoryOutput* out, const std::string& big, const std::string& small) {
  // The image is laid out before the container writer exists; write then streams it through
  // CisoWriterSink into 64 KiB deflate blocks on one thread, and finish is checked before release.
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

// Only part 0 of the output is identified; the opened media goes to Loaded::load, whose status
// each test checks.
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
  // Both files are read whole and compared with the strings they were built from.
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
  // read_all stops at the damaged block; whatever it returned before that must equal the start of
  // big, so the damage surfaces as a failed read rather than as altered data.
  const std::string got = read_all(f.file, &status);
  EXPECT_EQ(status, 11u);
  EXPECT_EQ(got, big.substr(0, got.size()));
  f.file->release();
}

TEST(ContainerMedia, JolietDescriptorSuppliedByAPatch) {
  // The stored image's Joliet descriptor is blanked into a terminator; a
  // patch record of the container puts the real one back.
  const std::string data = "data";
  IsoFs::IsoImageWriter image;
  image.add_file(image.root(), "Long Joliet Name.txt", data.size(), 0, const_cast<std::string*>(&data));
  ASSERT_EQ(image.layout(nullptr), 0u);
  VectorSink sink;
  ASSERT_EQ(image.write(&sink, read_string, nullptr), 0u);
  // Sector 17 is saved for the patch record before sector 18 is copied over it.
  const std::vector<uint8_t> joliet(sink.bytes.begin() + 17 * 2048, sink.bytes.begin() + 18 * 2048);
  std::copy(sink.bytes.begin() + 18 * 2048, sink.bytes.begin() + 19 * 2048, sink.bytes.begin() + 17 * 2048);

  // Without the patch only the primary tree's short name LONG_JOL.TXT is found; with it the long
  // Joliet name opens.
  for (bool patched : {false, true}) {
    CisoMemoryOutput out;
    CisoWriterSettings settings;
    settings.block_size = 64 * 1024;
    settings.threads = 1;
    settings.compression = ciso::compress_deflate;
    CisoWriter* writer = nullptr;
    ASSERT_EQ(CisoWriter::create(settings, &out, &writer), 0u);
    EXPECT_EQ(writer->write(sink.bytes.data(), sink.bytes.size()), 0u);
    if (patched) {
      // The patch goes back at byte 17 * 2048 = 34816, the offset the descriptor was taken from.
      EXPECT_EQ(writer->add_patch(17 * 2048, joliet.data(), joliet.size()), 0u);
    }
    EXPECT_EQ(writer->finish(), 0u);
    writer->release();
    Loaded m;
    load_container(&m, out);
    ASSERT_EQ(m.status, 0u);
    Opened f = open_path(m.volume, patched ? "Long Joliet Name.txt" : "LONG_JOL.TXT");
    ASSERT_EQ(f.status, 0u) << patched;
    EXPECT_EQ(read_all(f.file), data);
    f.file->release();
  }
}

}  // namespace
