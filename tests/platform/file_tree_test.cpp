// Creating directory paths, deleting entries and deleting whole trees on
// real directories, including read-only entries, links that point out of
// the tree, link loops and the depth limit.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "tests/platform/file_scratch.h"

namespace {

namespace fs = std::filesystem;
using FileTree = FileScratch;

void make_read_only(const std::string& rel) {
  fs::permissions(rel, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                  fs::perm_options::remove);
}

TEST_F(FileTree, CreatesDirectoryPaths) {
  fs::create_directory(rel("a"));
  write_text("file", "x");
  struct {
    const char* path;
    uint32_t error;
    bool is_dir_after;
  } cases[] = {
      {"a\\b\\c", 0, true},           // b, then c, under the existing a
      {"a\\b\\c", 0, true},           // already there
      {"new/x//y\\", 0, true},        // nothing existed; mixed separators
      {"file", werr::file_exists, false},
      {"file\\sub\\deeper", werr::path_not_found, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    EXPECT_EQ(c.error, create_directory_path(at(c.path).c_str()));
    bool is_dir = false;
    file_exists(at(c.path).c_str(), &is_dir);
    EXPECT_EQ(c.is_dir_after, is_dir);
  }
  EXPECT_EQ("x", read_text("file"));
  EXPECT_EQ(werr::invalid_name, create_directory_path("\\\\"));
}

TEST_F(FileTree, DeletesSingleEntries) {
  write_text("ro", "x");
  make_read_only(rel("ro"));
  fs::create_directories(rel("full/inner"));
  fs::create_directory(rel("empty"));
  EXPECT_EQ(0u, delete_entry(at("ro").c_str()));
  EXPECT_FALSE(present("ro"));
  EXPECT_EQ(0u, delete_entry(at("empty").c_str()));
  EXPECT_FALSE(present("empty"));
  EXPECT_EQ(werr::dir_not_empty, delete_entry(at("full").c_str()));
  EXPECT_TRUE(present("full/inner"));
  EXPECT_EQ(werr::file_not_found, delete_entry(at("none").c_str()));
  EXPECT_EQ(werr::invalid_name, delete_entry("\\\\"));
}

TEST_F(FileTree, DeletesTreeWithReadOnlyEntriesAndNothingElse) {
  fs::create_directories(rel("tree/a/b/c"));
  fs::create_directories(rel("tree/empty"));
  write_text("tree/top", "1");
  write_text("tree/a/b/c/deep", "2");
  write_text("tree/a/ro", "3");
  make_read_only(rel("tree/a/ro"));
  write_text("tree_sibling", "keep");
  fs::create_directory(rel("tree2"));
  write_text("tree2/canary", "keep");

  EXPECT_EQ(0u, delete_tree(at("tree").c_str()));
  EXPECT_FALSE(present("tree"));
  EXPECT_EQ("keep", read_text("tree_sibling"));
  EXPECT_EQ("keep", read_text("tree2/canary"));
}

TEST_F(FileTree, DeletesWhateverThePathNames) {
  write_text("lone", "x");
  EXPECT_EQ(0u, delete_tree(at("lone").c_str()));
  EXPECT_FALSE(present("lone"));
  EXPECT_EQ(0u, delete_tree(at("missing").c_str()));
  EXPECT_EQ(0u, delete_tree(at("missing\\below").c_str()));
  EXPECT_EQ(werr::invalid_name, delete_tree("\\\\"));
  EXPECT_EQ(werr::invalid_name, delete_tree("//x"));
}

// An empty path would name the current directory: it is refused instead.
TEST_F(FileTree, AnEmptyPathDeletesNothing) {
  fs::create_directories(rel("cwd"));
  write_text("cwd/canary", "x");
  const fs::path before = fs::current_path();
  fs::current_path(rel("cwd"));
  const uint32_t err = delete_tree("");
  fs::current_path(before);
  EXPECT_EQ(werr::invalid_name, err);
  EXPECT_TRUE(present("cwd/canary"));
}

// Listings larger than one read of entries: every entry is seen once and
// the whole directory goes.
TEST_F(FileTree, HandlesDirectoriesOfManyEntries) {
  fs::create_directory(rel("big"));
  const std::string pad(40, 'n');
  for (int i = 0; i < 600; ++i) write_text("big/" + pad + std::to_string(i), "");
  dir_list_t* list;
  ASSERT_EQ(0u, dir_open(at("big").c_str(), "*5", &list));
  dir_entry_t entry;
  int count = 0;
  while (dir_next(list, &entry) == 0) ++count;
  dir_close(list);
  EXPECT_EQ(60, count);
  EXPECT_EQ(0u, delete_tree(at("big").c_str()));
  EXPECT_FALSE(present("big"));
}

// Links inside the tree go, their targets outside stay: a link to an outside
// directory, one to an outside file, a loop back to the tree's own root, and
// a root that is itself a link.
TEST_F(FileTree, RemovesLinksWithoutFollowingThem) {
  if (running_under_wine()) GTEST_SKIP() << "Wine makes no symbolic links";
  fs::create_directories(rel("outside/sub"));
  write_text("outside/canary", "keep");
  write_text("outside/sub/canary", "keep");
  fs::create_directories(rel("tree/d"));
  fs::create_directory_symlink(fs::absolute(rel("outside")), rel("tree/to_dir"));
  fs::create_directory_symlink(fs::absolute(rel("outside")), rel("tree/d/to_dir_deeper"));
  fs::create_symlink(fs::absolute(rel("outside/canary")), rel("tree/to_file"));
  fs::create_directory_symlink(fs::absolute(rel("tree")), rel("tree/d/loop"));
  fs::create_symlink("self", rel("tree/self"));  // a link to itself
  fs::create_directory_symlink(fs::absolute(rel("outside")), rel("root_link"));

  EXPECT_EQ(0u, delete_tree(at("tree").c_str()));
  EXPECT_FALSE(present("tree"));
  EXPECT_EQ(0u, delete_tree(at("root_link").c_str()));
  EXPECT_FALSE(present("root_link"));
  EXPECT_EQ("keep", read_text("outside/canary"));
  EXPECT_EQ("keep", read_text("outside/sub/canary"));
}

// 100 directory levels are walked; a directory on the level below is
// deleted as an entry, which fails while it holds anything, and the
// directories above it stay.
TEST_F(FileTree, StopsBelowOneHundredLevels) {
  for (int levels : {100, 101}) {
    SCOPED_TRACE(levels);
    std::string deepest = at("tree");
    for (int i = 1; i < levels; ++i) deepest += "\\d";
    ASSERT_EQ(0u, create_directory_path(deepest.c_str()));
    ASSERT_EQ(0u, file_open((deepest + "\\f").c_str(), file_flag::create, nullptr));
    if (levels == 100) {
      EXPECT_EQ(0u, delete_tree(at("tree").c_str()));
      EXPECT_FALSE(present("tree"));
    } else {
      EXPECT_EQ(werr::dir_not_empty, delete_tree(at("tree").c_str()));
      EXPECT_TRUE(present("tree/d"));
      EXPECT_EQ(0u, delete_entry((deepest + "\\f").c_str()));
      EXPECT_EQ(0u, delete_tree(at("tree").c_str()));  // empty at the bottom now
      EXPECT_FALSE(present("tree"));
    }
  }
}

}  // namespace
