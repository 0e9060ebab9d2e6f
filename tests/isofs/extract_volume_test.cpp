// Extraction of small crafted volumes: the copied tree with its times,
// replacing what the target holds, a read failure part-way, a pin that
// fires, the 20-level walk, and symbolic links fixed up in later passes.
#include "isofs/extract.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "base/datetime.h"
#include "platform/file.h"
#include "tests/isofs/extract_tree_image.h"
#include "tests/platform/file_scratch.h"

namespace fs = std::filesystem;
using namespace isofs_test;

namespace {

constexpr int64_t kRecordSeconds = 1614834367;  // 2021-03-04 05:06:07 UTC
constexpr size_t kPiece = 262144;
// Where the data of a_big.bin starts in the images below: after the
// descriptors, the root directory and the one sector of b.txt.
constexpr uint64_t kBigData = 20 * kSector;

std::string pattern(size_t n) {
  std::string s(n, 0);
  for (size_t i = 0; i < n; ++i) s[i] = char(i * 7 + i / 4093);
  return s;
}

class Extract : public FileScratch {
 protected:
  uint32_t extract(ZrlesMedia* source, pin_i* pin = nullptr, const std::string& target = "t") {
    Loaded m;
    m.load(source);
    EXPECT_EQ(0u, m.status);
    if (m.status) return m.status;
    return extract_volume(pin, &report_, nullptr, m.volume, at(target).c_str());
  }
  uint32_t extract(const std::vector<Node>& root) { return extract(new TestMedia(TreeImage::build(root))); }

  int64_t write_time(const std::string& name) {
    file_info_t info;
    EXPECT_EQ(0u, file_info_path(at(name).c_str(), false, &info)) << name;
    return info.write_time;
  }
  bool is_dir(const std::string& name) const { return fs::is_directory(rel(name)); }

  Report report_;
};

TEST_F(Extract, CopiesTheTreeWithWriteTimes) {
  const std::string big = pattern(2 * kPiece + 1000);
  ASSERT_EQ(0u, extract({file_node("big.bin", big), file_node("readme.txt", "hello\n"), file_node("empty.txt", ""),
                         dir_node("Dir", {dir_node("Sub", {file_node("inner.txt", "inner")})}),
                         dir_node("empty dir", {})}));
  EXPECT_EQ("", report_.text);
  EXPECT_TRUE(read_text("t/big.bin") == big);
  EXPECT_EQ("hello\n", read_text("t/readme.txt"));
  EXPECT_TRUE(present("t/empty.txt"));
  EXPECT_EQ("", read_text("t/empty.txt"));
  EXPECT_EQ("inner", read_text("t/Dir/Sub/inner.txt"));
  EXPECT_TRUE(is_dir("t/empty dir"));
  EXPECT_TRUE(fs::is_empty(rel("t/empty dir")));
  const int64_t expected = int64_t(units_from_unix_seconds(kRecordSeconds));
  for (const char* name : {"t\\big.bin", "t\\readme.txt", "t\\empty.txt", "t\\Dir\\Sub\\inner.txt"})
    EXPECT_EQ(expected, write_time(name)) << name;
}

// The target and its missing ancestors are made even when there is
// nothing to put in them.
TEST_F(Extract, EmptyRootMakesOnlyTheTarget) {
  ASSERT_EQ(0u, extract(new TestMedia(TreeImage::build({})), nullptr, "a\\b\\t"));
  EXPECT_TRUE(is_dir("a/b/t"));
  EXPECT_TRUE(fs::is_empty(rel("a/b/t")));
}

// Existing files are overwritten and cut to the new length, also hidden
// and system ones; an existing directory is used as it is.
TEST_F(Extract, ReplacesWhatTheTargetHolds) {
  fs::create_directories(rel("t/Dir"));
  write_text("t/readme.txt", "an older and much longer text");
  write_text("t/Dir/kept.txt", "kept");
  write_text("t/sys.txt", "old system file");
#ifdef _WIN32
  const std::wstring sys = fs::path(rel("t/sys.txt")).wstring();
  ASSERT_TRUE(SetFileAttributesW(sys.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
#endif
  ASSERT_EQ(0u, extract({file_node("readme.txt", "new"), file_node("sys.txt", "fresh"),
                         dir_node("Dir", {file_node("inner.txt", "inner")})}));
  EXPECT_EQ("new", read_text("t/readme.txt"));
  EXPECT_EQ("fresh", read_text("t/sys.txt"));
  EXPECT_EQ("inner", read_text("t/Dir/inner.txt"));
  EXPECT_EQ("kept", read_text("t/Dir/kept.txt"));
#ifdef _WIN32
  SetFileAttributesW(sys.c_str(), FILE_ATTRIBUTE_NORMAL);
#endif
}

// The second piece of the first file cannot be read: the file keeps the
// first piece, the rest of the tree is still extracted, and the failure is
// reported.
TEST_F(Extract, FailedReadLeavesPartialFileAndGoesOn) {
  const std::string big = pattern(2 * kPiece + 1000);
  const std::vector<Node> root{file_node("b.txt", "b"), file_node("a_big.bin", big)};
  EXPECT_EQ(werr::gen_failure, extract(new TestMedia(TreeImage::build(root), kBigData + kPiece + 1)));
  EXPECT_EQ("ERROR: 31 extracting volume\n", report_.text);
  EXPECT_TRUE(read_text("t/a_big.bin") == big.substr(0, kPiece));
  EXPECT_EQ("b", read_text("t/b.txt"));
}

// A pin fired while the first file is copied stops the copy after the
// piece in hand, and nothing after that file is made.
TEST_F(Extract, FiredPinEndsExtraction) {
  const std::string big = pattern(3 * kPiece);
  const std::vector<Node> root{file_node("b.txt", "b"), file_node("a_big.bin", big), dir_node("c", {})};
  kvsync_pin_c pin;
  EXPECT_EQ(werr::gen_failure,
            extract(new TestMedia(TreeImage::build(root), UINT64_MAX, &pin, kBigData + kPiece), &pin));
  EXPECT_EQ("ERROR: 31 extracting volume\n", report_.text);
  EXPECT_TRUE(read_text("t/a_big.bin") == big.substr(0, 2 * kPiece));
  EXPECT_FALSE(present("t/b.txt"));
  EXPECT_FALSE(present("t/c"));
}

// Entries are visited down to 20 levels: the file on the 20th level is
// extracted, the directory there is made empty, and nothing deeper counts
// as a failure.
TEST_F(Extract, WalkStopsAtTwentyLevels) {
  Node deepest = dir_node("d22", {file_node("bottom.txt", "bottom")});
  for (int i = 21; i >= 20; --i) deepest = dir_node("d" + std::to_string(i), {deepest});
  Node level19 = dir_node("d19", {deepest, file_node("f.txt", "twenty")});
  for (int i = 18; i >= 1; --i) level19 = dir_node("d" + std::to_string(i), {level19});
  ASSERT_EQ(0u, extract({level19}));
  std::string path = "t";
  for (int i = 1; i <= 19; ++i) path += "/d" + std::to_string(i);
  EXPECT_EQ("twenty", read_text(path + "/f.txt"));
  EXPECT_TRUE(is_dir(path + "/d20"));
  EXPECT_TRUE(fs::is_empty(rel(path + "/d20")));
}

// A link whose target comes later in the tree, and one whose target never
// appears: the passes end and extraction succeeds.
TEST_F(Extract, SymbolicLinksSurviveMissingTargets) {
  if (running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
  ASSERT_EQ(0u, extract({link_node("early", "later/f.txt"), dir_node("later", {file_node("f.txt", "linked")}),
                         link_node("dangling", "nowhere")}));
  EXPECT_EQ("linked", read_text("t/early"));
  EXPECT_TRUE(fs::is_symlink(rel("t/dangling")));
  EXPECT_FALSE(fs::exists(rel("t/dangling")));
}

}  // namespace
