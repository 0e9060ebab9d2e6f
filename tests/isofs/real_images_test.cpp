// Images made by xorriso and genisoimage (recipes in make_images.sh), read
// back and compared with 7-Zip's extraction of the same image: every
// directory's names, every file's type, size and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "base/datetime.h"
#include "tests/isofs/volume_walk.h"

namespace fs = std::filesystem;
using namespace isofs_test;

namespace {

// Copies the UTF-8 bytes of the last path component only, so names compare as plain byte strings.
std::string utf8(const fs::path& p) {
  const std::u8string s = p.filename().u8string();
  return std::string(s.begin(), s.end());
}

// Reads the whole file in binary mode, so the bytes match the image's data exactly.
std::string file_bytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Compares the directory at path (default root for "") with ref, recursively.
void compare_tree(ZrlesVolume* volume, const std::string& path, const fs::path& ref, int* files) {
  // The directory is listed and released before recursing, so only one directory handle is open at
  // each level.
  Opened dir = open_path(volume, path);
  ASSERT_EQ(dir.status, 0u) << path;
  std::vector<Entry> entries = list_dir(dir.file);
  dir.file->release();

  std::vector<std::string> ours, theirs;
  for (const Entry& e : entries) ours.push_back(e.name);
  for (const auto& child : fs::directory_iterator(ref)) theirs.push_back(utf8(child.path()));
  // Both sides are sorted because the image listing and the directory iterator return names in
  // different orders.
  std::sort(ours.begin(), ours.end());
  std::sort(theirs.begin(), theirs.end());
  ASSERT_EQ(ours, theirs) << "in " << path;

  for (const Entry& e : entries) {
    const std::string child = path.empty() ? e.name : path + "/" + e.name;
    // The entry name is turned back into a path from its UTF-8 bytes, so non-ASCII names find the
    // reference file.
    const fs::path ref_child = ref / fs::path(std::u8string(e.name.begin(), e.name.end()));
    // The reference tree decides whether an entry should be a directory. Each subdirectory is
    // compared recursively, and its files add to the same counter.
    if (fs::is_directory(ref_child)) {
      EXPECT_EQ(e.info.fileType, file_type::directory) << child;
      compare_tree(volume, child, ref_child, files);
      continue;
    }
    EXPECT_EQ(e.info.fileType, file_type::regular) << child;
    EXPECT_EQ(e.info.fileSize, fs::file_size(ref_child)) << child;
    Opened file = open_path(volume, child);
    ASSERT_EQ(file.status, 0u) << child;
    // A name equal but for case to an earlier one opens that earlier entry.
    if (file.file->info()->fileId == e.info.fileId) {
      EXPECT_TRUE(read_all(file.file) == file_bytes(ref_child)) << child;
      // Only files whose bytes were actually compared are counted, so the floor of ten below
      // checks real coverage.
      ++*files;
    }
    file.file->release();
  }
}

// One parameter per image file. The volumes listed must appear in this order after "image.iso".
struct ImageCase {
  const char* image;
  std::vector<std::string> volumes;  // under ".$media", after "image.iso"
  const char* default_root;
  const char* label;
  bool source_times;  // the image keeps the source files' times
};

// Lets gtest print a parameter as just its image name.
void PrintTo(const ImageCase& c, std::ostream* os) { *os << c.image; }

class RealImage : public testing::TestWithParam<ImageCase> {};

TEST_P(RealImage, ReadsLikeSevenZip) {
  const std::string dir = image_dir();
  // An empty image_dir() means the images could not be made, so the whole test is skipped rather
  // than failed.
  if (dir.empty()) GTEST_SKIP() << "image tools missing (xorriso, genisoimage, 7zz)";
  const ImageCase& c = GetParam();
  Loaded m;
  load_file(&m, dir + "/" + c.image + ".iso");
  // Some images depend on extra tools, so a missing .iso file skips only that case.
  if (m.status == werr::file_not_found) GTEST_SKIP() << c.image << " was not made (mkudffs or udfclient missing)";
  ASSERT_EQ(m.status, 0u);

  int files = 0;
  compare_tree(m.volume, "", dir + "/" + c.image + ".ref", &files);
  EXPECT_GE(files, 10);
  EXPECT_STREQ(m.volume->info()->label, c.label);

  Opened top = open_path(m.volume, ".$media");
  ASSERT_EQ(top.status, 0u);
  std::vector<std::string> names;
  for (const Entry& e : list_dir(top.file)) names.push_back(e.name);
  top.file->release();
  std::vector<std::string> expected = c.volumes;
  expected.insert(expected.begin(), "image.iso");
  EXPECT_EQ(names, expected);

  Opened root = open_path(m.volume, "");
  Opened last = open_path(m.volume, std::string(".$media/") + c.default_root);
  ASSERT_EQ(root.status, 0u);
  ASSERT_EQ(last.status, 0u);
  // The default root and the named volume's root must be the very same object, not two equal
  // copies.
  EXPECT_EQ(root.file, last.file);
  root.file->release();
  last.file->release();

  if (!c.source_times) return;
  // Recorded in UTC+5:30 at 2021-03-04 05:06:07 UTC.
  Opened readme = open_path(m.volume, "readme.txt");
  ASSERT_EQ(readme.status, 0u);
  // The source file's time is checked in UTC, so the image's recorded zone offset must have been
  // applied.
  EXPECT_EQ(readme.file->info()->writeTime, int64_t(units_from_unix_seconds(1614834367)));
  readme.file->release();
}

// Each case is named by its image, so a failure reports which image broke.
INSTANTIATE_TEST_SUITE_P(Tools, RealImage,
                         testing::Values(
                             ImageCase{"joliet", {"volume01", "volume02"}, "volume02", "JOLIET_VOL", true},
                             ImageCase{"joliet_geniso", {"volume01", "volume02"}, "volume02", "GENISO J", true},
                             ImageCase{"primary", {"volume01"}, "volume01", "PRIMARY", true},
                             ImageCase{"enhanced", {"volume01", "volume02"}, "volume02", "ENHANCED", true},
                             // UDF wins over the ISO 9660 trees, which stay reachable.
                             ImageCase{"bridge", {"udf", "volume01", "volume02"}, "udf", "BRIDGE", true},
                             // The file set identifier mkudffs records is the label.
                             ImageCase{"udf0x0102", {"udf"}, "udf", "LinuxUDF", false},
                             ImageCase{"udf0x0201", {"udf"}, "udf", "LinuxUDF", false}),
                         [](const testing::TestParamInfo<ImageCase>& p) { return std::string(p.param.image); });

}  // namespace
