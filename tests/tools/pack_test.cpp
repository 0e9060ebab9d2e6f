/*
 * Tests run_pack end to end. Each test builds a small source tree in its own temporary directory
 * and packs it behind the sample stub. It then reads the media back through the container reader
 * and compares it with what stream_media makes directly from the same tree. The tests also check
 * the executable's resources, several compression, hash, password and split settings, that
 * repacking removes stale part files, and that a failed pack leaves no output. The fixture's SetUp
 * and TearDown own the directory, so tests share no files.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "container/platform_files.h"
#include "pe/resource_tree.h"
#include "tools/satchel/file_bytes.h"
#include "tools/satchel/media_source.h"
#include "tools/satchel/pack.h"
#include "tools/satchel/part_output.h"

namespace fs = std::filesystem;

namespace {

// Collects every byte stream_media writes into one vector. write returns 0 each time, the same
// value the tests expect from a successful call.
class vector_sink_c final : public IsoFs::IsoSink {
 public:
  uint32_t write(const void* data, size_t size) override {
    bytes.insert(bytes.end(), static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + size);
    return 0;
  }
  std::vector<uint8_t> bytes;
};

// Parent directories are created first so nested paths such as src/x64 can be written. Binary mode
// writes the bytes unchanged.
void write_text(const fs::path& p, const std::string& text) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << text;
}

class Pack : public ::testing::Test {
 protected:
  void SetUp() override {
    // The directory is named after the running test so tests never touch each other's files, and
    // remove_all clears anything a previous run left behind.
    dir_ = fs::temp_directory_path() / ("satchel-pack-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(dir_);
    write_text(dir_ / "src" / "autorun.exe", std::string(5000, 'x'));
    write_text(dir_ / "src" / "x64" / "strix-setup.exe", "setup");
    write_text(dir_ / "src" / "empty.txt", "");
    fs::create_directories(dir_ / "src" / "empty-dir");
    std::string noise(100000, '\0');  // does not compress, so parts fill up
    uint32_t x = 1;
    // Each byte is the top eight bits of a linear congruential state seeded with 1, so the file is
    // identical on every run.
    for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
    write_text(dir_ / "src" / "noise.bin", noise);
    job_.source = (dir_ / "src").string();
    job_.output = (dir_ / "out.exe").string();
    job_.stub = SATCHEL_PE_SAMPLE;
    // With 64 KiB blocks, the 100000-byte noise file alone makes the media span more than one
    // block.
    job_.container.block_size = 64 * 1024;
    job_.container.threads = 2;
  }
  void TearDown() override { fs::remove_all(dir_); }

  // The media the packed file holds, read back through the container reader.
  std::vector<uint8_t> packed_media(const char* password) {
    // Returns an empty vector when the output cannot be identified or opened, and that never
    // equals the expected media.
    CisoReader* reader = nullptr;
    EXPECT_EQ(ciso_identify_file(job_.output.c_str(), &reader), 0u);
    if (!reader) return {};
    struct one_c final : CisoPasswordSource {
      const char* p;
      // std::exchange hands out the password once and then yields nullptr, so the same password is
      // never offered twice.
      const char* next_password() override { return std::exchange(p, nullptr); }
    } passwords;
    passwords.p = password;
    std::vector<uint8_t> media;
    // An unencrypted container is opened with no password source at all.
    if (reader->open(password ? &passwords : nullptr) == 0) {
      media.resize(size_t(reader->media_size()));
      // The whole medium is read in one call at offset 0.
      EXPECT_EQ(reader->read(0, media.data(), media.size()), 0u);
    }
    reader->release();
    return media;
  }

  std::vector<uint8_t> direct_media() {
    vector_sink_c sink;
    uint64_t size = 0;
    // Only the collected bytes are compared, so the reported size is not checked.
    EXPECT_EQ(stream_media(job_.source.c_str(), &sink, &size), 0u);
    return sink.bytes;
  }

  fs::path dir_;
  pack_job_t job_;
};

TEST_F(Pack, DirectoryBecomesTheSameImageBehindTheStubWithItsOptions) {
  ASSERT_TRUE(apply_preset(&job_.resources, "strix"));
  set_pack_option(&job_.resources, "USE_STDERR", "true");
  job_.file_paths.emplace_back("SUPPORT", (dir_ / "src" / "x64" / "strix-setup.exe").string());
  pack_result_t result;
  // The step name from the result is printed when the pack fails.
  ASSERT_EQ(run_pack(job_, &result), 0u) << (result.failed_step ? result.failed_step : "");
  EXPECT_EQ(result.parts, 1u);
  const std::vector<uint8_t> media = packed_media(nullptr);
  EXPECT_EQ(media.size(), result.media_size);
  // The packed container must give back exactly the bytes that streaming the directory directly
  // produces.
  EXPECT_TRUE(media == direct_media());

  std::vector<uint8_t> exe;
  ASSERT_EQ(read_file_bytes(job_.output.c_str(), &exe), 0u);
  pe::image_t im;
  ASSERT_EQ(pe::parse_image(exe.data(), exe.size(), &im), 0u);
  pe::resource_list_t list;
  ASSERT_EQ(pe::read_resources(im, &list), 0u);
  auto text = [&](const char* type, const char* name) {
    const pe::resource_id_t t = pe::resource_name(type), n = pe::resource_name(name);
    for (const auto& r : list)
      if (r.type.name == t.name && r.name.name == n.name) return std::string(r.bytes.begin(), r.bytes.end());
    return std::string("(absent)");
  };
  // The stored option includes its terminating NUL: "false" is 5 characters, so the expected
  // string has 6 bytes.
  EXPECT_EQ(text("OPTION", "MOUNT_PAYLOAD"), std::string("false", 6));
  EXPECT_EQ(text("OPTION", "RUN_EXE"),
            std::string("arm\\strix-setup.exe;x64\\strix-setup.exe;strix-setup.exe", 56));
  EXPECT_EQ(text("OPTION", "USE_STDERR"), std::string("true", 5));
  // FILE resources hold the file's raw bytes with no terminator added.
  EXPECT_EQ(text("FILE", "SUPPORT"), "setup");
  // KEEP comes from the sample stub, so packing adds resources without dropping the existing ones.
  EXPECT_EQ(text("OPTION", "KEEP"), "old");  // the stub's own resources stay
}

TEST_F(Pack, SettingsTableRoundTrips) {
  const struct {
    uint8_t compression, hash;
    const char* password;
    uint64_t split;
  } cases[] = {
      {ciso::compress_lzma, ciso::hash_sha256, nullptr, 0},
      {ciso::compress_deflate, ciso::hash_crc32, nullptr, 0},
      {ciso::compress_none, ciso::hash_none, nullptr, 0},
      {ciso::compress_lzma, ciso::hash_sha256, "s3cret", 0},
      {ciso::compress_deflate, ciso::hash_sha256, nullptr, 40000},
  };
  const std::vector<uint8_t> expected = direct_media();
  for (const auto& c : cases) {
    job_.container.compression = c.compression;
    job_.container.hash = c.hash;
    job_.password = c.password ? c.password : "";
    job_.container.part_size = c.split;
    pack_result_t result;
    ASSERT_EQ(run_pack(job_, &result), 0u) << (result.failed_step ? result.failed_step : "");
    // Parts exceed one only when a part size is set. Because the 100000 bytes of noise do not
    // compress, 40000-byte parts cannot hold everything in one part.
    EXPECT_EQ(result.parts > 1, c.split != 0);
    // Every part after the first must exist under the name part_file_name gives for its index.
    for (uint32_t i = 1; i < result.parts; ++i) EXPECT_TRUE(fs::exists(part_file_name(job_.output, i)));
    // Each case packs to the same output path, so this also shows that a new pack replaces the
    // previous case's container.
    EXPECT_TRUE(packed_media(c.password) == expected) << int(c.compression) << " " << int(c.hash);
  }
}

TEST_F(Pack, RepackingReplacesEveryPartAndLeavesNoTemporaryFiles) {
  // Without compression, the 100000 noise bytes need at least three 40000-byte parts.
  job_.container.compression = ciso::compress_none;
  job_.container.part_size = 40000;
  pack_result_t split;
  ASSERT_EQ(run_pack(job_, &split), 0u);
  ASSERT_GT(split.parts, 2u);
  job_.container.part_size = 0;
  pack_result_t whole;
  ASSERT_EQ(run_pack(job_, &whole), 0u);
  EXPECT_EQ(whole.parts, 1u);
  // After the unsplit repack, only the source tree and the single output file may remain in the
  // directory.
  for (const auto& e : fs::directory_iterator(dir_)) {
    const std::string name = e.path().filename().string();
    EXPECT_TRUE(name == "src" || name == "out.exe") << name;  // no stale parts, no ".partial"
  }
  EXPECT_TRUE(packed_media(nullptr) == direct_media());
}

TEST_F(Pack, FailuresLeaveNoOutput) {
  pack_result_t result;
  job_.source = (dir_ / "missing").string();
  EXPECT_NE(run_pack(job_, &result), 0u);
  EXPECT_FALSE(fs::exists(job_.output));
  job_.source = (dir_ / "src").string();
  job_.stub = (dir_ / "src" / "empty.txt").string();  // not an executable
  // A stub that is an empty file makes run_pack return 11. Neither the output nor its .partial
  // file may remain.
  EXPECT_EQ(run_pack(job_, &result), 11u);
  EXPECT_FALSE(fs::exists(job_.output));
  EXPECT_FALSE(fs::exists(job_.output + ".partial"));
}

}  // namespace
