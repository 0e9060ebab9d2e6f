// The medium's object model over a small crafted image: descriptor scan and
// naming, path resolution, the directory index, enumeration, reads and the
// reference counts that keep a medium alive.
#include <gtest/gtest.h>

#include "tests/isofs/crafted_iso.h"
#include "tests/isofs/volume_walk.h"

using namespace isofs_test;

namespace {

// Puts a zero byte before each character, giving the big-endian two-byte form Joliet names use;
// "abc" becomes the six bytes 00 61 00 62 00 63.
std::string ucs2(const std::string& ascii) {
  std::string out;
  for (char c : ascii) out += std::string(1, '\0') + c;
  return out;
}

// Primary (sector 16) lists NOTICE.TXT; the Joliet descriptor (17) lists
// abc, ABC (equal but for case), and dir/file; terminator at 18, nothing
// recognisable at 19.
CraftedIso two_volume_image() {
  // Forty sectors, which the test below expects back as the volume's capacity.
  CraftedIso iso(40);
  // The fifth argument, 20, is the sector whose directory is written below with NOTICE.TXT in it,
  // so it locates this volume's root.
  iso.descriptor(16, 1, 1, "", 20, kSector, "PRIMARY");
  // The "%/E" escape sequence picks encoding 2 in the names test, so names under sector 22 are
  // read as two-byte characters.
  iso.descriptor(17, 2, 1, "%/E", 22, kSector, "");
  iso.descriptor(18, 255);
  iso.directory(20, 20, {{"NOTICE.TXT;1", 30, 6}});
  // The 0x02 flag marks dir as a directory. Each two-byte name is six bytes long, so each record
  // takes 33 + 6 = 39 bytes, padded to 40.
  iso.directory(22, 22, {{ucs2("abc"), 31, 3}, {ucs2("ABC"), 32, 3}, {ucs2("dir"), 24, kSector, 0x02}});
  iso.directory(24, 22, {{ucs2("file"), 33, 5}});
  iso.bytes(30 * kSector, "notice");
  iso.bytes(31 * kSector, "one");
  iso.bytes(32 * kSector, "two");
  iso.bytes(33 * kSector, "file!");
  return iso;
}

TEST(Media, ResolvesPaths) {
  const CraftedIso iso = two_volume_image();
  Loaded m;
  load_memory(&m, iso.image());
  ASSERT_EQ(m.status, 0u);
  EXPECT_EQ(m.volume->info()->capacity, 40u * kSector);

  struct Case {
    const char* path;
    uint32_t status;
    uint64_t id;  // of the file opened
    const char* end_name;
    uint32_t remaining;
  };
  // A root's id is the byte offset of its descriptor's sector. The empty path opens the Joliet
  // tree at sector 17, the last volume found.
  const uint64_t joliet_root = 17 * kSector;
  const Case cases[] = {
      {"", 0, joliet_root, nullptr, 0},
      {".$MEDIA", 0, 1, ".$media", 0},
      {".$media/image.iso", 0, 2, "image.iso", 0},
      {".$media/volume01/notice.txt", 0, 20 * kSector + 68 + 1, "NOTICE.TXT", 0},
      {"DIR/File", 0, 24 * kSector + 68 + 1, "file", 0},
      {"missing", 2, 0, nullptr, 0},
      {"missing/x", 3, 0, nullptr, 0},
      {"abc/x/y", 3, 0, "abc", 2},
  };
  // The end name is checked against null only for non-empty paths; the empty path's end name is
  // left unchecked.
  for (const Case& c : cases) {
    Opened o = open_path(m.volume, c.path);
    EXPECT_EQ(o.status, c.status) << c.path;
    EXPECT_EQ(o.remaining, c.remaining) << c.path;
    if (c.end_name) {
      EXPECT_STREQ(o.end_name, c.end_name) << c.path;
    } else if (*c.path) {
      EXPECT_EQ(o.end_name, nullptr) << c.path;
    }
    if (c.status == 0) {
      ASSERT_NE(o.file, nullptr);
      EXPECT_EQ(o.file->info()->fileId, c.id) << c.path;
      o.file->release();
    } else {
      EXPECT_EQ(o.file, nullptr) << c.path;
    }
  }

  // The image entry's size is the whole medium, 40 sectors, and its parent id 1 is the ".$MEDIA"
  // case's id.
  Opened image = open_path(m.volume, ".$media/image.iso");
  EXPECT_EQ(image.file->info()->fileSize, 40u * kSector);
  EXPECT_EQ(image.parent, 1u);
  image.file->release();
  Opened file = open_path(m.volume, "dir/file");
  EXPECT_EQ(file.parent, 22 * kSector + 68 + 2 * 40 + 1);  // dir's record follows abc and ABC
  EXPECT_EQ(read_all(file.file), "file!");
  file.file->release();
}

TEST(Media, KeepsNamesEqualButForCase) {
  const CraftedIso iso = two_volume_image();
  Loaded m;
  load_memory(&m, iso.image());
  Opened root = open_path(m.volume, "");
  std::vector<std::string> names;
  for (const Entry& e : list_dir(root.file)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"abc", "ABC", "dir"}));
  root.file->release();
  // Both spellings open the entry recorded first.
  for (const char* name : {"abc", "ABC"}) {
    Opened o = open_path(m.volume, name);
    EXPECT_EQ(read_all(o.file), "one");
    o.file->release();
  }
}

// A callback refuses an entry by returning false. The next call to next() starts again at that
// refused entry.
TEST(Media, EnumerationResumesAtRefusedEntry) {
  const CraftedIso iso = two_volume_image();
  Loaded m;
  load_memory(&m, iso.image());
  Opened root = open_path(m.volume, "");
  ZrlesList* list = root.file->list();
  struct Taker {
    std::vector<std::string> seen;
    size_t take;
  } t{{}, 1};
  // With take 1, "abc" makes seen.size() 1, which is accepted. "ABC" makes it 2 and is refused, so
  // enumeration stops there.
  const zrles_list_callback_t cb = [](void* ctx, const FileInfo*, const char* name) {
    Taker* taker = static_cast<Taker*>(ctx);
    taker->seen.push_back(name);
    return taker->seen.size() <= taker->take;
  };
  list->next(nullptr, cb, &t);
  EXPECT_EQ(t.seen, (std::vector<std::string>{"abc", "ABC"}));
  // A take of 99 accepts everything, so the second pass runs from the refused "ABC" to the end.
  t = {{}, 99};
  list->next(nullptr, cb, &t);
  EXPECT_EQ(t.seen, (std::vector<std::string>{"ABC", "dir"}));
  list->release();
  // A file enumerates as empty.
  Opened file = open_path(m.volume, "abc");
  EXPECT_TRUE(list_dir(file.file).empty());
  file.file->release();
  root.file->release();
}

TEST(Media, ReadsRangesAndStopsAtTheEnd) {
  const CraftedIso iso = two_volume_image();
  Loaded m;
  load_memory(&m, iso.image());
  Opened o = open_path(m.volume, "dir/file");
  char buf[16] = {};
  struct Case {
    uint64_t offset;
    size_t length;
    const char* expect;
  };
  // The file is five bytes, so reads are clipped at offset 5. Offset 4 with length 16 yields only
  // "!", and offsets at or past 5 yield nothing. ~0ull - 1 plus 4 wraps past 2^64, yet the read
  // must still return status 0 and no bytes.
  for (const Case& c : {Case{0, 16, "file!"}, Case{1, 3, "ile"}, Case{4, 16, "!"}, Case{5, 4, ""},
                        Case{99, 4, ""}, Case{~0ull - 1, 4, ""}}) {
    // The value 99 is preset so that a read that leaves done unwritten fails the string compare.
    size_t done = 99;
    EXPECT_EQ(o.file->read(nullptr, c.offset, buf, c.length, &done), 0u);
    EXPECT_EQ(std::string(buf, done), c.expect) << c.offset;
  }
  o.file->release();
}

TEST(Media, OpenFilesAndListsKeepTheMediumAlive) {
  const CraftedIso iso = two_volume_image();
  ZrlesVolume* volume = nullptr;
  ZrlesMedia* source = memory_media_create(iso.image().data(), iso.image().size());
  // On success load_file_set takes the source and nulls the caller's pointer, so nothing here
  // releases it.
  ASSERT_EQ(load_file_set(&volume, &source), 0u);
  EXPECT_EQ(source, nullptr);
  Opened file = open_path(volume, "dir/file");
  Opened root = open_path(volume, "");
  ZrlesList* list = root.file->list();
  // The root and the volume are released before the file is read, so the open file must keep the
  // medium alive on its own.
  root.file->release();
  volume->release();
  EXPECT_EQ(read_all(file.file), "file!");
  file.file->release();
  EXPECT_EQ(list_dir(root.file).size(), 3u);  // the list still holds the medium
  list->release();
}

// On failure load_file_set returns 11, sets volume to null and leaves source with the caller, who
// must release it.
TEST(Media, RejectsUnrecognisedFirstDescriptorAndKeepsTheSource) {
  CraftedIso iso(20);
  iso.marker(16, "XYZ01");
  // The pointer is preset to a non-null value so the test can see that failure clears it.
  ZrlesVolume* volume = reinterpret_cast<ZrlesVolume*>(1);
  ZrlesMedia* source = memory_media_create(iso.image().data(), iso.image().size());
  ZrlesMedia* const kept = source;
  EXPECT_EQ(load_file_set(&volume, &source), 11u);
  EXPECT_EQ(volume, nullptr);
  EXPECT_EQ(source, kept);
  source->release();

  // A source too short to hold sector 16 passes its read error on.
  Loaded short_one;
  // Exactly 16 sectors, so sector 16 lies just past the end and the load fails with 38.
  load_memory(&short_one, std::vector<uint8_t>(16 * kSector));
  EXPECT_EQ(short_one.status, 38u);
}

TEST(Media, NamesVolumesInDescriptorOrder) {
  struct Case {
    const char* escapes17;
    const char* marker18;  // an extended-area marker, or null for a terminator
    std::vector<std::string> names;
    uint32_t default_sector;
  };
  const Case cases[] = {
      // An unknown escape sequence: no volume, but its number stays used.
      {"%/X", nullptr, {"image.iso", "volume01", "volume03"}, 19},
      // The terminator and "BEA01" take no number and do not end the scan.
      {"%/E", "BEA01", {"image.iso", "volume01", "volume02", "volume03"}, 19},
      // "TEA01" is not recognised: the scan ends there.
      {"%/E", "TEA01", {"image.iso", "volume01", "volume02"}, 17},
  };
  // Volumes are numbered by descriptor position from sector 16. In the first case, 16 is volume01
  // and 17 uses number 02 but makes no volume. The terminator at 18 takes no number, so 19 is
  // volume03. The default root is the last volume found.
  for (const Case& c : cases) {
    CraftedIso iso(30);
    iso.descriptor(16, 1, 1, "", 22);
    iso.descriptor(17, 2, 1, c.escapes17, 22);
    if (c.marker18)
      iso.marker(18, c.marker18);
    else
      iso.descriptor(18, 255);
    iso.descriptor(19, 2, 1, "%/@", 22);
    iso.directory(22, 22, {});
    Loaded m;
    load_memory(&m, iso.image());
    ASSERT_EQ(m.status, 0u);
    std::vector<std::string> names;
    Opened top = open_path(m.volume, ".$media");
    for (const Entry& e : list_dir(top.file)) names.push_back(e.name);
    top.file->release();
    EXPECT_EQ(names, c.names) << c.escapes17 << " " << (c.marker18 ? c.marker18 : "");
    Opened root = open_path(m.volume, "");
    // The default root's id is its descriptor sector times kSector. This is 17 when "TEA01" stops
    // the scan before sector 19.
    EXPECT_EQ(root.file->info()->fileId, uint64_t{c.default_sector} * kSector);
    root.file->release();
  }
}

}  // namespace
