// Crafted volumes that try to make the extraction write outside its target:
// names that are not one plain component, links already in the target,
// links made by the volume itself, and paths past the path buffer. A
// canary file beside the target (and one level further up) must survive,
// and nothing may appear outside the target.
#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "isofs/extract.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "tests/isofs/extract_tree_image.h"
#include "tests/platform/file_scratch.h"

namespace fs = std::filesystem;
using namespace isofs_test;

namespace {

const char kCanary[] = "canary";

// The target is a/t inside the scratch directory, with a canary in a and
// one in the scratch directory itself ("..." climbs two levels).
class Hostile : public FileScratch {
 protected:
  void SetUp() override {
    FileScratch::SetUp();
    fs::create_directories(rel("a/t"));
    write_text("canary.txt", kCanary);
    write_text("a/canary.txt", kCanary);
  }

  uint32_t extract(const std::vector<Node>& root) {
    Loaded m;
    m.load(new TestMedia(TreeImage::build(root)));
    EXPECT_EQ(0u, m.status);
    if (m.status) return m.status;
    return extract_volume(nullptr, &report_, nullptr, m.volume, at("a\\t").c_str());
  }

  void TearDown() override {
    delete_tree(root_.c_str());  // paths longer than the standard library takes on Windows
    FileScratch::TearDown();
  }

  // Every path under the scratch directory, links not followed, listed
  // through the file utilities because some are long.
  std::set<std::string> tree() const {
    std::set<std::string> paths;
    add_tree("", &paths);
    return paths;
  }
  void add_tree(const std::string& dir, std::set<std::string>* paths) const {
    dir_list_t* list = nullptr;
    ASSERT_EQ(0u, dir_open(dir.empty() ? root_.c_str() : at(dir).c_str(), nullptr, &list)) << dir;
    std::vector<std::pair<std::string, bool>> entries;
    dir_entry_t e;
    while (dir_next(list, &e) == 0) entries.push_back({e.name, e.info.directory && !e.info.symlink});
    dir_close(list);
    for (const auto& [name, walk] : entries) {
      const std::string path = dir.empty() ? name : dir + "\\" + name;
      std::string shown = path;
      for (char& c : shown)
        if (c == '\\') c = '/';
      paths->insert(shown);
      if (walk) add_tree(path, paths);
    }
  }

  void expect_canaries() {
    EXPECT_EQ(kCanary, read_text("canary.txt"));
    EXPECT_EQ(kCanary, read_text("a/canary.txt"));
  }

  Report report_;
};

struct NameCase {
  std::string name;  // raw identifier bytes
  const char* why;
};

// Each name, as a directory holding a canary.txt and as a file, fails that
// entry alone: the good file beside it is extracted and the result is 31.
TEST_F(Hostile, NamesThatAreNotOnePlainComponentFail) {
  const NameCase cases[] = {
      {"..", "the parent"},
      {".", "the target itself"},
      {"...", "two levels up"},
      {"a/b", "a separator"},
      {"a\\b", "the other separator"},
      {"c:", "a drive"},
      {"x:stream", "a stream name"},
      {std::string("\0x", 2), "empty once the NUL ends it"},
      {std::string("..\0x", 4), "the parent once the NUL ends it"},
  };
  for (const NameCase& c : cases) {
    for (const Node::Kind kind : {Node::dir, Node::file}) {
      SCOPED_TRACE(testing::Message() << c.why << (kind == Node::dir ? " as a directory" : " as a file"));
      fs::remove_all(rel("a/t"));
      report_.text.clear();
      Node hostile = kind == Node::dir ? dir_node(c.name, {file_node("canary.txt", "HOSTILE")})
                                       : file_node(c.name, "HOSTILE");
      EXPECT_EQ(werr::gen_failure, extract({hostile, file_node("ok.txt", "ok")}));
      EXPECT_EQ("ERROR: 31 extracting volume\n", report_.text);
      expect_canaries();
      EXPECT_EQ((std::set<std::string>{"a", "a/canary.txt", "a/t", "a/t/ok.txt", "canary.txt"}), tree());
    }
  }
}

// Overlong UTF-8 forms of ".", "/", "\\" and ":" pass the name test as
// bytes; the conversion at the system's calls must not turn them back into
// a climb or a separator. Whatever the entries become, they stay inside
// the target.
TEST_F(Hostile, OverlongFormsStayInside) {
  const std::string dot = "\xC0\xAE", slash = "\xC0\xAF", backslash = "\xC1\x9C", colon = "\xC0\xBA";
  for (const std::string& name : {dot + dot, "a" + slash + "b", dot + dot + slash + dot + dot,
                                  dot + dot + backslash + dot + dot, "c" + colon}) {
    SCOPED_TRACE(testing::PrintToString(name));
    fs::remove_all(rel("a/t"));
    extract({dir_node(name, {file_node("canary.txt", "HOSTILE")}), file_node("ok.txt", "ok")});
    expect_canaries();
    std::vector<std::string> outside;
    for (const std::string& path : tree())
      if (path != "a" && path != "a/canary.txt" && path != "canary.txt" && path.rfind("a/t", 0) != 0)
        outside.push_back(path);
    EXPECT_TRUE(outside.empty()) << testing::PrintToString(outside);
    EXPECT_EQ("ok", read_text("a/t/ok.txt"));
  }
}

// Links that the target already holds are replaced, never followed: a
// directory of the volume named like a link to a folder outside, and a file
// named like a link to the canary. A link of the volume's own that points
// outside, and an entry equal to it but for case, make links and nothing
// else.
TEST_F(Hostile, LinksAreReplacedNotFollowed) {
  if (running_under_wine()) GTEST_SKIP() << "Wine cannot create symbolic links";
  fs::create_directories(rel("outside"));
  fs::create_directory_symlink(fs::absolute(rel("outside")), rel("a/t/d"));
  fs::create_symlink(fs::absolute(rel("canary.txt")), rel("a/t/g"));
  ASSERT_EQ(0u, extract({dir_node("d", {file_node("f", "HOSTILE")}), file_node("g", "HOSTILE"),
                         link_node("x", "../../outside"), dir_node("X", {file_node("f", "HOSTILE")})}));
  expect_canaries();
  EXPECT_TRUE(fs::is_empty(rel("outside")));
  EXPECT_FALSE(fs::is_symlink(rel("a/t/d")));
  EXPECT_EQ("HOSTILE", read_text("a/t/d/f"));
  EXPECT_FALSE(fs::is_symlink(rel("a/t/g")));
  EXPECT_EQ("HOSTILE", read_text("a/t/g"));
  EXPECT_TRUE(fs::is_symlink(rel("a/t/x")));
}

// Directories with 200-byte names, each holding a small file, nested until
// the 1200-byte path no longer holds them. An entry whose path does not fit
// fails whole: no name is ever cut (a cut name would be another file's).
TEST_F(Hostile, PathsPastTheBufferFailWithoutCutNames) {
  constexpr size_t kPathBytes = 1200, kNameBytes = 200;
  Node nested = dir_node(std::string(kNameBytes, 'h'), {file_node("f.txt", "f")});
  for (char c = 'g'; c >= 'a'; --c)
    nested = dir_node(std::string(kNameBytes, c), {nested, file_node("f.txt", "f")});
  EXPECT_EQ(werr::gen_failure, extract({nested}));

  std::set<std::string> expected{"a", "a/canary.txt", "a/t", "canary.txt"};
  std::string rel_path = "a/t";
  size_t len = at("a\\t").size() + 1;  // the target and a separator
  for (char c = 'a'; c <= 'h' && len + kNameBytes < kPathBytes; ++c) {
    rel_path += "/" + std::string(kNameBytes, c);
    len += kNameBytes;
    expected.insert(rel_path);
    if (len + 2 >= kPathBytes) break;  // made, but no room to walk into it
    ++len;
    if (len + 5 < kPathBytes) expected.insert(rel_path + "/f.txt");
  }
  EXPECT_EQ(expected, tree());
  expect_canaries();
}

}  // namespace
