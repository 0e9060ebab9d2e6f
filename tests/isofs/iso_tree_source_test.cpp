// Images written from a folder on disk: the folder's files, directories and
// write times come back through our reader; links are left out; a file that
// shrinks before it is written fails the write.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>

#include "isofs/iso_tree_source.h"
#include "platform/file.h"
#include "tests/isofs/volume_walk.h"

namespace fs = std::filesystem;
using namespace isofs_test;

namespace {

// Path to content, a trailing "/" marking a directory, in the same form that walk builds, so the
// tree read back is compared with this map as it stands; the second name is given as UTF-8 bytes.
const std::map<std::string, std::string> kTree = {
    {"readme.txt", "hello"},
    {"\xC3\x9C" "n\xC3\xAF" "c\xC3\xB8" "d\xC3\xA9.txt", "unicode"},
    {"empty dir/", ""},
    {"Dir/", ""},
    {"Dir/empty.bin", ""},
    {"Dir/Sub/", ""},
    {"Dir/Sub/data.bin", std::string(5000, 'd')},
};

// Builds the path from the bytes taken as UTF-8, so the non-ASCII name becomes the same file name
// on every platform and not one read through the narrow encoding.
fs::path u8path(const std::string& s) { return fs::path(std::u8string(s.begin(), s.end())); }

fs::path make_tree(const char* name) {
  const fs::path root = fs::absolute(name);
  // Clears what an earlier run left, so the folder holds exactly kTree and the symbolic link made
  // later does not already exist.
  fs::remove_all(root);
  for (const auto& [path, data] : kTree) {
    if (path.back() == '/') {
      fs::create_directories(root / u8path(path.substr(0, path.size() - 1)));
    } else {
      fs::create_directories((root / u8path(path)).parent_path());
      std::ofstream(root / u8path(path), std::ios::binary) << data;
    }
  }
  return root;
}

std::string utf8(const fs::path& p) {
  const std::u8string s = p.u8string();
  return std::string(s.begin(), s.end());
}

void walk(ZrlesVolume* v, const std::string& dir, const fs::path& disk, std::map<std::string, std::string>* out) {
  Opened d = open_path(v, dir);
  ASSERT_EQ(d.status, 0u);
  for (const Entry& e : list_dir(d.file)) {
    const std::string path = dir.empty() ? e.name : dir + "/" + e.name;
    file_info_t on_disk;
    ASSERT_EQ(file_info_path(utf8(disk / u8path(path)).c_str(), false, &on_disk), 0u) << path;
    // The expected time is the disk time with its remainder modulo 10,000,000 units dropped, so
    // the image is expected to keep whole seconds only.
    EXPECT_EQ(e.info.writeTime, on_disk.write_time - on_disk.write_time % 10000000) << path;
    if (e.info.fileType == file_type::directory) {
      (*out)[path + "/"] = "";
      walk(v, path, disk, out);
    } else {
      Opened f = open_path(v, path);
      (*out)[path] = read_all(f.file);
      f.file->release();
    }
  }
  d.file->release();
}

TEST(IsoTreeSource, WritesAFolderAsItIs) {
  const fs::path root = make_tree("tree_source");
#ifndef _WIN32
  fs::create_symlink("readme.txt", root / "link");  // links are left out
#endif
  IsoFs::IsoImageWriter writer;
  IsoFs::IsoTreeReader reader;
  ASSERT_EQ(reader.add_tree(&writer, writer.root(), utf8(root).c_str()), 0u);
  ASSERT_EQ(writer.layout(nullptr), 0u);
  VectorSink sink;
  ASSERT_EQ(writer.write(&sink, IsoFs::IsoTreeReader::read, &reader), 0u);

  Loaded m;
  load_memory(&m, sink.bytes);
  ASSERT_EQ(m.status, 0u);
  std::map<std::string, std::string> got;
  walk(m.volume, "", root, &got);
  EXPECT_EQ(got, kTree);
}

TEST(IsoTreeSource, FileThatShrankFailsTheWrite) {
  const fs::path root = make_tree("tree_source_shrink");
  IsoFs::IsoImageWriter writer;
  IsoFs::IsoTreeReader reader;
  ASSERT_EQ(reader.add_tree(&writer, writer.root(), utf8(root).c_str()), 0u);
  ASSERT_EQ(writer.layout(nullptr), 0u);
  // The shrink comes after layout, so the writer still expects the 5000 bytes it saw when the tree
  // was added, and the read while writing fails.
  fs::resize_file(root / "Dir" / "Sub" / "data.bin", 100);
  VectorSink sink;
  EXPECT_EQ(writer.write(&sink, IsoFs::IsoTreeReader::read, &reader), 38u);

  IsoFs::IsoImageWriter missing;
  // A folder that does not exist is refused when it is added, before any layout.
  EXPECT_NE(reader.add_tree(&missing, missing.root(), utf8(root / "absent").c_str()), 0u);
}

}  // namespace
