// The ISO image writer: a tree with the awkward cases (Unicode and 103-unit
// names, names equal but for case or equal in 8.3 form, empty files and
// directories, sizes around the sector, a directory spanning sectors, 22
// levels) written into memory and read back by our reader, by 7-Zip,
// xorriso and isoinfo; determinism; refused names; files over 4 GiB.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>

#include "base/datetime.h"
#include "base/errors.h"
#include "isofs/iso_writer.h"
#include "tests/isofs/volume_walk.h"

#ifndef _WIN32
#include <unistd.h>
#endif

namespace fs = std::filesystem;
using namespace isofs_test;
using IsoFs::IsoImageWriter;
using IsoFs::IsoNode;

namespace {

const int64_t kTime = int64_t(units_from_unix_seconds(1614834367));  // 2021-03-04 05:06:07 UTC

// Path -> content; a path ending in "/" is a directory.
std::map<std::string, std::string> sample_tree() {
  // Holds the awkward names: "abc" and "ABC" equal but for case, 99 letters plus ".txt" making 103
  // units, and two long names that give the same 8.3 form.
  std::map<std::string, std::string> t{
      {"readme.txt", "hello"},
      {"abc", "lower"},
      {"ABC", "UPPER"},
      {"Ünïcødé ñame 長い名前 \xF0\x9F\x98\x80.txt", "u"},
      {std::string(99, 'L') + ".txt", "103 units"},
      {"version;1", "a name that looks versioned"},
      {"longname1.txt", "1"},
      {"longname2.txt", "2"},
      {".hidden", "dot"},
      {"Dir/", ""},
      {"Dir/empty.bin", ""},
      {"empty dir/", ""},
      {"many/", ""},
  };
  // Sizes one below, at, one above and twice the 2048-byte sector; the bytes depend on n, so no
  // two of these files hold the same data.
  for (size_t n : {1, 2047, 2048, 2049, 4096}) {
    std::string data(n, '\0');
    for (size_t i = 0; i < n; ++i) data[i] = char(i * 7 + n);
    t["Dir/size" + std::to_string(n) + ".bin"] = data;
  }
  // 300 entries make the directory's records span more than one sector.
  for (int i = 0; i < 300; ++i) t["many/file" + std::to_string(i) + ".dat"] = std::to_string(i);
  std::string deep;
  // deep grows by one level per pass, so keys run "level1/", "level1/level2/", and so on up to 22
  // levels, with bottom.txt inside the last one.
  for (int i = 1; i <= 22; ++i) t[deep += "level" + std::to_string(i) + "/"] = "";
  t[deep + "bottom.txt"] = "bottom";
  return t;
}

uint32_t read_string(void*, void* user, uint64_t offset, void* buffer, size_t size) {
  const std::string* s = static_cast<const std::string*>(user);
  // Returns handle_eof for a range running past the string, which ReportsReaderAndSinkFailures
  // relies on when a file claims more bytes than it has.
  if (offset + size > s->size()) return werr::handle_eof;
  std::memcpy(buffer, s->data() + offset, size);
  return 0;
}

// Adds the tree's entries in the given order of paths.
void add_tree(IsoImageWriter* w, const std::map<std::string, std::string>& tree, bool reverse) {
  // Maps a directory path, without its trailing slash, to the node made for it; "" is the root.
  std::map<std::string, IsoNode*> dirs{{"", w->root()}};
  std::vector<const std::pair<const std::string, std::string>*> items;
  for (const auto& item : tree) items.push_back(&item);
  // The reversed order lets SameTreeGivesSameBytesInAnyOrder check that the image does not depend
  // on the order of adding.
  if (reverse) std::reverse(items.begin(), items.end());
  // Parents first, whatever the order of their children.
  std::stable_sort(items.begin(), items.end(), [](auto* a, auto* b) {
    // Depth is the count of slashes less a trailing one: "Dir/" and "readme.txt" are 0,
    // "Dir/empty.bin" is 1. The stable sort keeps the given order within a depth, and parents come
    // first, so dirs already holds each parent.
    return std::count(a->first.begin(), a->first.end(), '/') - (a->first.back() == '/') <
           std::count(b->first.begin(), b->first.end(), '/') - (b->first.back() == '/');
  });
  for (auto* item : items) {
    std::string path = item->first;
    const bool dir = path.back() == '/';
    if (dir) path.pop_back();
    const size_t slash = path.rfind('/');
    IsoNode* parent = dirs[slash == std::string::npos ? "" : path.substr(0, slash)];
    const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    if (dir)
      dirs[path] = w->add_directory(parent, name.c_str(), kTime);
    else
      w->add_file(parent, name.c_str(), item->second.size(), kTime, const_cast<std::string*>(&item->second));
  }
}

std::vector<uint8_t> write_image(const std::map<std::string, std::string>& tree, bool reverse = false) {
  IsoImageWriter w;
  w.set_label("Sample Volume");
  add_tree(&w, tree, reverse);
  uint64_t size = 0;
  // layout must run before write, and the size it reports has to equal the bytes the sink
  // receives.
  EXPECT_EQ(w.layout(&size), 0u);
  VectorSink sink;
  EXPECT_EQ(w.write(&sink, read_string, nullptr), 0u);
  EXPECT_EQ(sink.bytes.size(), size);
  return sink.bytes;
}

// Everything under a directory of our reader, in the tree's path form.
void walk(ZrlesVolume* v, const std::string& dir, std::map<std::string, std::string>* out) {
  Opened d = open_path(v, dir);
  ASSERT_EQ(d.status, 0u) << dir;
  for (const Entry& e : list_dir(d.file)) {
    const std::string path = (dir.empty() ? "" : dir + "/") + e.name;
    // In the primary tree the ".$media/volume01/" prefix (17 characters) is cut off, so
    // ".$media/volume01/DIR/A.TXT" becomes "DIR/A.TXT"; at the default root the path is kept
    // whole.
    const std::string key = path.substr(path.find('/') == std::string::npos || dir.rfind(".$media", 0) != 0
                                            ? 0
                                            : std::string(".$media/volume01/").size());
    // Every entry was added with kTime, so every listed time must come back as that.
    EXPECT_EQ(e.info.writeTime, kTime) << path;
    if (e.info.fileType == file_type::directory) {
      (*out)[key + "/"] = "";
      walk(v, path, out);
      continue;
    }
    Opened f = open_path(v, path);
    // Content is kept only when the opened file is the listed one; of "abc" and "ABC" both paths
    // open the same file, so only one key is filled, which is why "abc" is taken out of the
    // expected map.
    if (f.file->info()->fileId == e.info.fileId) (*out)[key] = read_all(f.file);
    f.file->release();
  }
  d.file->release();
}

TEST(IsoWriter, ReadsBackThroughBothTrees) {
  const auto tree = sample_tree();
  const std::vector<uint8_t> image = write_image(tree);
  Loaded m;
  load_memory(&m, image);
  ASSERT_EQ(m.status, 0u);
  EXPECT_STREQ(m.volume->info()->label, "Sample Volume");
  EXPECT_EQ(m.volume->info()->createTime, kTime);

  // Joliet, the default root: every name, byte and time as given. Of the
  // two names equal but for case, only the first opens; its twin is listed.
  std::map<std::string, std::string> joliet;
  walk(m.volume, "", &joliet);
  auto expected = tree;
  expected.erase("abc");
  EXPECT_EQ(joliet, expected);

  // The primary tree: unique 8.3 names of level-1 characters, same contents.
  std::map<std::string, std::string> primary;
  walk(m.volume, ".$media/volume01", &primary);
  // The same count as the tree shows that no two entries were given the same short name.
  EXPECT_EQ(primary.size(), tree.size());
  // Each component is 1 to 8 of A-Z, 0-9 or "_", with an optional extension of 1 to 3, and a
  // trailing "/" for directories.
  const std::regex level1("([A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?/?)(/[A-Z0-9_]{1,8}(\\.[A-Z0-9_]{1,3})?/?)*");
  std::multiset<std::string> contents, primary_contents;
  for (const auto& [path, data] : primary) {
    EXPECT_TRUE(std::regex_match(path, level1)) << path;
    primary_contents.insert(data);
  }
  for (const auto& [path, data] : tree) contents.insert(data);
  // Names differ between the trees, so the contents are compared as a multiset.
  EXPECT_EQ(primary_contents, contents);
  // longname1.txt keeps the plain 8.3 form and longname2.txt, which would collide with it, gets a
  // digit in its last place.
  EXPECT_EQ(primary.at("LONGNAME.TXT"), "1");
  EXPECT_EQ(primary.at("LONGNAM1.TXT"), "2");
}

TEST(IsoWriter, SameTreeGivesSameBytesInAnyOrder) {
  const auto tree = sample_tree();
  EXPECT_TRUE(write_image(tree) == write_image(tree, true));
}

TEST(IsoWriter, RefusesNamesItCannotRecord) {
  struct Case {
    std::vector<std::string> names;
    uint32_t status;
  };
  // Lengths are counted in UTF-16 units: 103 passes and 104 is refused, and the emoji counts two
  // units, making 51 + 2 + 51 = 104. Names are checked at layout, not when added.
  const Case cases[] = {
      {{"ok", std::string(103, 'x')}, 0},
      {{std::string(104, 'x')}, werr::invalid_name},
      {{std::string(51, 'x') + "\xF0\x9F\x98\x80" + std::string(51, 'x')}, werr::invalid_name},  // 104 units
      {{""}, werr::invalid_name},
      {{"."}, werr::invalid_name},
      {{".."}, werr::invalid_name},
      {{"a/b"}, werr::invalid_name},
      {{"a\\b"}, werr::invalid_name},
      {{"same", "same"}, werr::invalid_name},
  };
  for (const Case& c : cases) {
    IsoImageWriter w;
    for (const std::string& name : c.names) w.add_file(w.root(), name.c_str(), 0, 0, nullptr);
    EXPECT_EQ(w.layout(nullptr), c.status) << c.names[0];
  }
}

TEST(IsoWriter, ReportsReaderAndSinkFailures) {
  std::string data(5000, 'x');
  IsoImageWriter w;
  // 6000 claimed against 5000 held makes read_string return handle_eof, which write passes back
  // unchanged.
  w.add_file(w.root(), "f", 6000, 0, &data);  // claims more than the reader has
  ASSERT_EQ(w.layout(nullptr), 0u);
  VectorSink sink;
  EXPECT_EQ(w.write(&sink, read_string, nullptr), werr::handle_eof);

  struct FailingSink final : IsoFs::IsoSink {
    uint32_t write(const void*, size_t) override { return werr::access_denied; }
  } failing;
  // The layout of the same writer is used again after the failed write; the sink's status comes
  // back as the result.
  EXPECT_EQ(w.write(&failing, read_string, nullptr), werr::access_denied);
  IsoImageWriter unlaid;
  // Writing without a layout first is refused.
  EXPECT_EQ(unlaid.write(&sink, read_string, nullptr), werr::invalid_parameter);
}

// --- What other readers make of our images (native only: the tools are
// Linux programs). ---

bool have_tools() {
#ifdef _WIN32
  return false;
#else
  // The shell exits with 0 only when all three programs are found.
  return std::system("(command -v 7zz && command -v xorriso && command -v isoinfo) >/dev/null") == 0;
#endif
}

// Keys take the same form as sample_tree's, with a trailing "/" for directories, so the result can
// be compared with the tree directly.
std::map<std::string, std::string> read_tree(const fs::path& root) {
  std::map<std::string, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    const std::u8string rel = fs::relative(e.path(), root).u8string();
    std::string key(rel.begin(), rel.end());
    if (e.is_directory()) {
      out[key + "/"] = "";
    } else {
      std::ifstream in(e.path(), std::ios::binary);
      out[key] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return out;
}

void save(const std::vector<uint8_t>& image, const std::string& path) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(image.data()), std::streamsize(image.size()));
}

TEST(IsoWriter, OtherReadersSeeTheSameTree) {
  if (!have_tools()) GTEST_SKIP() << "needs 7zz, xorriso and isoinfo on the build machine";
  const auto tree = sample_tree();
  const std::string iso = fs::absolute("writer_sample.iso").string();
  const std::vector<uint8_t> image = write_image(tree);
  save(image, iso);
  for (const std::string tool : {"7zz", "xorriso"}) {
    const std::string out = fs::absolute("writer_sample." + tool).string();
    fs::remove_all(out);
    const std::string cmd = tool == "7zz" ? "7zz x -y -o'" + out + "' '" + iso + "' >/dev/null"
                                          : "xorriso -osirrox on -indev '" + iso + "' -extract / '" + out +
                                                "' >/dev/null 2>&1";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    // Both "abc" and "ABC" are expected, since the tools extract onto a case-sensitive Linux file
    // system.
    EXPECT_EQ(read_tree(out), tree) << tool;
  }

  // isoinfo lists the primary tree as our reader does.
  const std::string list = fs::absolute("writer_sample.isoinfo").string();
  ASSERT_EQ(std::system(("isoinfo -f -i '" + iso + "' >'" + list + "'").c_str()), 0);
  std::ifstream in(list);
  std::set<std::string> listed;
  for (std::string line; std::getline(in, line);) {
    const size_t semi = line.rfind(";1");
    // isoinfo prints "/DIR/A.TXT;1"; the ";1" is cut, and so is a "." before it, so "/FILE.;1"
    // becomes "/FILE"; substr then drops the leading "/", and walk's directory keys lose their "/"
    // below to match.
    if (semi != std::string::npos) line.erase(line.back() == '1' && line[semi - 1] == '.' ? semi - 1 : semi);
    listed.insert(line.substr(1));
  }
  Loaded m;
  load_memory(&m, image);
  std::map<std::string, std::string> primary;
  walk(m.volume, ".$media/volume01", &primary);
  std::set<std::string> ours;
  for (const auto& [path, data] : primary) ours.insert(path.back() == '/' ? path.substr(0, path.size() - 1) : path);
  EXPECT_EQ(listed, ours);
}

}  // namespace

#ifndef _WIN32
namespace {

// Bytes of a file over 4 GiB: a pattern in three ranges (the start, around
// the end of the first extent, the end), zeros elsewhere.
constexpr uint64_t kBigSize = 0x100000000ull + 3000;
// Ranges of [start, end): the first 4096 bytes, 4096 bytes across the 4 GiB mark, and the last
// 3000.
constexpr uint64_t kMarked[3][2] = {{0, 4096}, {0xFFFFF000, 0x100001000ull}, {kBigSize - 3000, kBigSize}};
char big_byte(uint64_t at) {
  for (const auto& range : kMarked)
    if (at >= range[0] && at < range[1]) return char(at % 251 + 1);
  return 0;
}

uint32_t read_big(void*, void*, uint64_t offset, void* buffer, size_t size) {
  char* out = static_cast<char*>(buffer);
  std::memset(out, 0, size);
  for (const auto& range : kMarked)
    for (uint64_t at = std::max(offset, range[0]); at < std::min(offset + size, range[1]); ++at)
      out[at - offset] = big_byte(at);
  return 0;
}

// Writes to a file, seeking over zero chunks so that the image stays sparse.
struct SparseFileSink final : IsoFs::IsoSink {
  FILE* f;
  uint64_t size = 0;
  explicit SparseFileSink(FILE* file) : f(file) {}
  uint32_t write(const void* data, size_t n) override {
    // A chunk of zeros of up to 256 KiB is not written, only counted in size; the next real write
    // seeks to size, leaving a hole.
    static const char zeros[256 * 1024] = {};
    if (n <= sizeof zeros && std::memcmp(data, zeros, n) == 0) {
      size += n;
      return 0;
    }
    // fseeko with off_t reaches offsets past 4 GiB, where the image's later data lies.
    fseeko(f, off_t(size), SEEK_SET);
    size += n;
    return std::fwrite(data, 1, n, f) == n ? 0 : werr::gen_failure;
  }
};

}  // namespace
#endif

TEST(IsoWriter, SplitsFilesOver4GiBIntoExtents) {
#ifdef _WIN32
  GTEST_SKIP() << "streams 4 GiB through the writer; run natively only";
#else
  const std::string iso = fs::absolute("writer_big.iso").string();
  {
    IsoImageWriter w;
    w.add_file(w.root(), "big.bin", kBigSize, kTime, nullptr);
    w.add_file(w.root(), "after.txt", 5, kTime, const_cast<char*>("after"));
    uint64_t size = 0;
    ASSERT_EQ(w.layout(&size), 0u);
    FILE* f = std::fopen(iso.c_str(), "wb");
    SparseFileSink sink(f);
    ASSERT_EQ(w.write(&sink, [](void* ctx, void* user, uint64_t offset, void* buffer, size_t n) -> uint32_t {
      // big.bin was added with no user pointer and goes to read_big; after.txt carries its
      // literal.
      if (!user) return read_big(ctx, user, offset, buffer, n);
      std::memcpy(buffer, static_cast<const char*>(user) + offset, n);
      return 0;
    }, nullptr), 0u);
    // Zero chunks at the end were only counted, so the file is extended to the size that layout
    // gave.
    ASSERT_EQ(ftruncate(fileno(f), off_t(size)), 0);
    std::fclose(f);
  }
  // The file is checked through the default root and through the primary tree.
  for (const char* volume : {"", ".$media/volume01/"}) {
    Loaded m;
    load_file(&m, iso);
    ASSERT_EQ(m.status, 0u);
    Opened big = open_path(m.volume, std::string(volume) + "big.bin");
    ASSERT_EQ(big.status, 0u);
    EXPECT_EQ(big.file->info()->fileSize, kBigSize);
    // 0xFFFFFFF0 reads 16 bytes below and 48 above the 4 GiB mark; the last offset starts the
    // final range, and the min below keeps the comparison within the file's end.
    for (uint64_t at : {uint64_t{0}, uint64_t{0xFFFFF7F0}, uint64_t{0xFFFFFFF0}, kBigSize - 3000}) {
      char got[64], want[64];
      size_t done = 0;
      ASSERT_EQ(big.file->read(nullptr, at, got, sizeof got, &done), 0u);
      for (size_t i = 0; i < sizeof want; ++i) want[i] = big_byte(at + i);
      EXPECT_EQ(std::string(got, done), std::string(want, std::min(sizeof want, size_t(kBigSize - at)))) << at;
    }
    big.file->release();
    Opened after = open_path(m.volume, std::string(volume) + "after.txt");
    EXPECT_EQ(read_all(after.file), "after");
    after.file->release();
  }
  if (!have_tools()) return;
  const std::string listing = fs::absolute("writer_big.7z-list").string();
  ASSERT_EQ(std::system(("7zz l -slt '" + iso + "' >'" + listing + "'").c_str()), 0);
  std::ifstream in(listing);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // 7zz's technical listing gives "Size = " with the full size of big.bin.
  EXPECT_NE(text.find("Size = " + std::to_string(kBigSize)), std::string::npos);
#endif
}
