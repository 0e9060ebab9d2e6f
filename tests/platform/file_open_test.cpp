// Opening by flags, positional reads and writes, sizes, time stamps, file
// information, listings and closing, on real files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "platform/file.h"
#include "tests/platform/file_scratch.h"

namespace {

using FileOpen = FileScratch;

// One open case: the state before the open, the flags used, the expected error, and the content
// expected afterwards.
struct open_case_t {
  const char* what;
  bool existing;  // "old" is there before the open
  uint32_t flags;
  uint32_t error;
  const char* content;  // afterwards; null: no file
};

TEST_F(FileOpen, DispositionsCreateOpenAndTruncate) {
  using namespace file_flag;
  const open_case_t cases[] = {
      {"open missing", false, read_data, werr::file_not_found, nullptr},
      {"open existing", true, read_data, 0, "old"},
      {"create missing", false, create, 0, ""},
      {"create keeps content", true, create, 0, "old"},
      {"overwrite missing", false, overwrite, werr::file_not_found, nullptr},
      {"overwrite truncates", true, overwrite, 0, ""},
      {"extract creates", false, extract, 0, ""},
      {"extract truncates", true, extract, 0, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from a clean state, so no case sees a file left by the one before.
    std::filesystem::remove(rel("f"));
    if (c.existing) write_text("f", "old");
    os_handle_t h;
    EXPECT_EQ(c.error, file_open(at("f").c_str(), c.flags, &h));
    // A failed open must leave the handle invalid, and a successful one must not.
    EXPECT_EQ(c.error != 0, h == kInvalidHandle);
    // This holds even when the open failed, because closing kInvalidHandle succeeds.
    EXPECT_EQ(0u, file_close(h));
    EXPECT_EQ(c.content != nullptr, present("f"));
    if (c.content) {
      EXPECT_EQ(c.content, read_text("f"));
    }
  }
}

TEST_F(FileOpen, WritesThenReadsAtOffsets) {
  os_handle_t h;
  // read_data is combined with extract so the reads below work on the same handle.
  ASSERT_EQ(0u, file_open(at("f").c_str(), file_flag::extract | file_flag::read_data, &h));
  ASSERT_EQ(0u, file_write(h, "0123", 4));
  // The second write lands after the first one, so the file holds ten bytes.
  ASSERT_EQ(0u, file_write(h, "456789", 6));
  uint64_t size = 0;
  EXPECT_EQ(0u, file_size(h, &size));
  EXPECT_EQ(10u, size);
  struct {
    uint64_t offset;
    size_t size;
    const char* expect;
  } reads[] = {{3, 4, "3456"}, {8, 10, "89"}, {10, 4, ""}, {20, 4, ""}};
  for (const auto& r : reads) {
    char buf[16] = {};
    // Starting done at 99 shows that an empty read really sets it to 0.
    size_t done = 99;
    EXPECT_EQ(0u, file_read_at(h, r.offset, buf, r.size, &done));
    EXPECT_EQ(std::string(r.expect), std::string(buf, done)) << "offset " << r.offset;
  }
  EXPECT_EQ(0u, file_close(h));
  EXPECT_EQ("0123456789", read_text("f"));
}

TEST_F(FileOpen, AppendWritesAtTheEnd) {
  write_text("f", "abc");
  os_handle_t h;
  ASSERT_EQ(0u, file_open(at("f").c_str(), file_flag::append, &h));
  EXPECT_EQ(0u, file_write(h, "de", 2));
  EXPECT_EQ(0u, file_close(h));
  EXPECT_EQ("abcde", read_text("f"));
}

TEST_F(FileOpen, BadPathsAreRefused) {
  os_handle_t h;
  // A null path is reported as out_of_memory, and the next three calls reject empty or incomplete
  // names before anything is opened.
  EXPECT_EQ(werr::out_of_memory, file_open(nullptr, 0, &h));
  EXPECT_EQ(werr::invalid_name, file_open("", 0, &h));
  EXPECT_EQ(werr::invalid_name, file_open("\\\\server", file_flag::create, &h));
  EXPECT_EQ(werr::invalid_name, file_open("//", file_flag::create, &h));
  // The last failed open has still written kInvalidHandle into h.
  EXPECT_EQ(kInvalidHandle, h);
  file_info_t info;
  EXPECT_EQ(werr::invalid_name, file_info_path("\\\\", true, &info));
  dir_list_t* list;
  EXPECT_EQ(werr::invalid_name, dir_open("\\\\x", nullptr, &list));
}

TEST_F(FileOpen, DescribesFilesAndDirectories) {
  write_text("f", "12345");
  std::filesystem::create_directory(rel("d"));
  file_info_t info;
  ASSERT_EQ(0u, file_info_path(at("f").c_str(), true, &info));
  EXPECT_FALSE(info.directory);
  EXPECT_EQ(5u, info.size);
  // A freshly written file has one link.
  EXPECT_EQ(1u, info.link_count);
  EXPECT_NE(0, info.write_time);
  ASSERT_EQ(0u, file_info_path(at("d").c_str(), false, &info));
  EXPECT_TRUE(info.directory);
  EXPECT_TRUE(info.attributes & file_attr::directory);
  EXPECT_EQ(0u, info.size);

  bool is_dir = true;
  EXPECT_EQ(0u, file_exists(at("f").c_str(), &is_dir));
  EXPECT_FALSE(is_dir);
  EXPECT_EQ(0u, file_exists(at("d").c_str(), &is_dir));
  EXPECT_TRUE(is_dir);
  EXPECT_EQ(werr::file_not_found, file_exists(at("none").c_str(), &is_dir));
  // A missing path also clears is_dir, so a stale true cannot remain.
  EXPECT_FALSE(is_dir);
}

TEST_F(FileOpen, SetsOneTimeStampAtATime) {
  write_text("f", "x");
  os_handle_t h;
  ASSERT_EQ(0u, file_open(at("f").c_str(), file_flag::write_attributes, &h));
  file_info_t before, after;
  ASSERT_EQ(0u, file_info(h, &before));
  const int64_t when = 132000000000000000;  // 2019-04-15
  // The write time alone changes, and the access time and attributes are checked below to be
  // unchanged.
  EXPECT_EQ(0u, file_set_write_time(h, when));
#ifdef _WIN32
  // Giving the creation time a different value from the write time makes a mix-up between the two
  // visible.
  EXPECT_EQ(0u, file_set_creation_time(h, when - 10000000));
#else
  EXPECT_EQ(werr::not_supported, file_set_creation_time(h, when));
#endif
  ASSERT_EQ(0u, file_info(h, &after));
  EXPECT_EQ(when, after.write_time);
#ifdef _WIN32
  if (!running_under_wine()) {
    EXPECT_EQ(when - 10000000, after.creation_time);
  }
#endif
  EXPECT_EQ(before.access_time, after.access_time);
  EXPECT_EQ(before.attributes, after.attributes);
  EXPECT_EQ(0u, file_close(h));
  // Either setter fails cleanly on an invalid handle rather than touching any file.
  EXPECT_EQ(werr::invalid_handle, file_set_write_time(kInvalidHandle, when));
  EXPECT_EQ(werr::invalid_handle, file_set_creation_time(kInvalidHandle, when));
}

TEST_F(FileOpen, DuplicateAndClose) {
  write_text("f", "dup");
  os_handle_t h, copy;
  ASSERT_EQ(0u, file_open(at("f").c_str(), file_flag::read_data, &h));
  ASSERT_EQ(0u, file_duplicate(h, &copy));
  // The duplicate keeps the file readable after the original handle is closed.
  EXPECT_EQ(0u, file_close(h));
  char buf[4] = {};
  size_t done = 0;
  EXPECT_EQ(0u, file_read_at(copy, 0, buf, 3, &done));
  EXPECT_STREQ("dup", buf);
  EXPECT_EQ(0u, file_close(copy));
  EXPECT_EQ(0u, file_close(kInvalidHandle));
  // With no place to store a handle, the file is opened only to check that it can be, and is
  // closed again.
  EXPECT_EQ(0u, file_open(at("f").c_str(), 0, nullptr));  // opened and closed at once
}

TEST_F(FileOpen, ListsMatchingSiblings) {
  // Only names that continue past "setup.exe." should match, so setup.exe and other are left out.
  for (const char* name : {"setup.exe", "setup.exe.1", "setup.exe.02", "other", "SETUP.EXE.x"})
    write_text(name, "p");
  std::filesystem::create_directory(rel("setup.exe.d"));
  dir_list_t* list;
  ASSERT_EQ(0u, dir_open(root_.c_str(), "setup.exe.*", &list));
  std::vector<std::string> names;
  dir_entry_t entry;
  uint32_t err;
  while ((err = dir_next(list, &entry)) == 0) {
    names.push_back(entry.name);
    EXPECT_EQ(names.back() == "setup.exe.d", entry.info.directory) << entry.name;
    if (!entry.info.directory) {
      EXPECT_EQ(1u, entry.info.size) << entry.name;
    }
  }
  EXPECT_EQ(werr::no_more_files, err);
  dir_close(list);
  std::sort(names.begin(), names.end());
  // The pattern ignores case and also matches the directory. Sorting puts uppercase first, which
  // gives this fixed order.
  EXPECT_EQ((std::vector<std::string>{"SETUP.EXE.x", "setup.exe.02", "setup.exe.1", "setup.exe.d"}),
            names);

  ASSERT_EQ(0u, dir_open(root_.c_str(), nullptr, &list));
  size_t count = 0;
  while (dir_next(list, &entry) == 0) ++count;
  dir_close(list);
  // Five files plus one directory.
  EXPECT_EQ(6u, count);  // no "." or ".."
  EXPECT_EQ(werr::file_not_found, dir_open(at("none").c_str(), nullptr, &list));
}

#ifdef _WIN32
// A hidden or system file refuses to be overwritten with normal attributes;
// extraction still replaces its content. (Wine does not refuse, so there
// only the outcome is checked.)
TEST_F(FileOpen, OverwritesHiddenSystemFile) {
  write_text("h", "secret");
  const std::string path = at("h");
  const std::wstring wide(path.begin(), path.end());
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM));
  os_handle_t h;
  // extract must replace a hidden system file that a plain overwrite would refuse.
  ASSERT_EQ(0u, file_open(at("h").c_str(), file_flag::extract, &h));
  EXPECT_EQ(0u, file_write(h, "new", 3));
  EXPECT_EQ(0u, file_close(h));
  EXPECT_EQ("new", read_text("h"));
  // The hidden attribute survives the extraction, so the file's attributes are not reset.
  EXPECT_TRUE(GetFileAttributesW(wide.c_str()) & FILE_ATTRIBUTE_HIDDEN);
  SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
}
#endif

}  // namespace
