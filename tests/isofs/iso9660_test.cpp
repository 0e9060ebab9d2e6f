// The ISO 9660 reader on crafted images, one subtle case per test: extents
// continued over several records, zero-padded directory sectors, symbolic
// links and extended attribute records read later in disk order, dates,
// interleaved files and malformed records.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "tests/isofs/crafted_iso.h"
#include "tests/isofs/volume_walk.h"

using namespace isofs_test;

namespace {

// A primary volume whose root directory (sector 20, two sectors long) holds
// the given records.
CraftedIso primary_with(const std::vector<Record>& records, uint8_t version = 1) {
  CraftedIso iso(64);
  iso.descriptor(16, version == 2 ? 2 : 1, version, "", 20, 2 * kSector);
  iso.descriptor(17, 255);
  iso.directory(20, 20, records);
  return iso;
}

const int64_t kRecorded = int64_t(units_from_unix_seconds(1614834367));  // 2021-03-04 05:06:07

TEST(Iso9660, JoinsConsecutiveRecordsOfOneFile) {
  // Three extents: a full sector at 40, a full sector at 30, 5 bytes at 50.
  CraftedIso iso = primary_with({{"BIG.BIN;1", 40, kSector}, {"BIG.BIN;1", 30, kSector}, {"BIG.BIN;1", 50, 5},
                                 {"NEXT.TXT;1", 51, 2}});
  iso.bytes(40 * kSector, std::string(kSector, 'a'));
  iso.bytes(30 * kSector, std::string(kSector, 'b'));
  iso.bytes(50 * kSector, "ccccc");
  iso.bytes(51 * kSector, "nx");
  Loaded m;
  load_memory(&m, iso.image());
  Opened big = open_path(m.volume, "big.bin");
  ASSERT_EQ(big.status, 0u);
  EXPECT_EQ(big.file->info()->fileSize, 2 * kSector + 5);
  EXPECT_TRUE(read_all(big.file) == std::string(kSector, 'a') + std::string(kSector, 'b') + "ccccc");
  // A read across the joint of two extents.
  char buf[4];
  size_t done = 0;
  EXPECT_EQ(big.file->read(nullptr, 2 * kSector - 2, buf, 4, &done), 0u);
  EXPECT_EQ(std::string(buf, done), "bbcc");
  big.file->release();
  Opened next = open_path(m.volume, "next.txt");
  EXPECT_EQ(read_all(next.file), "nx");
  next.file->release();
}

TEST(Iso9660, ReadsRecordsAfterSectorPadding) {
  CraftedIso iso = primary_with({{"A.TXT;1", 40, 1}});
  // The first sector ends in zero padding after A.TXT; the second holds B.TXT.
  iso.records(21 * kSector, {{"B.TXT;1", 41, 1}});
  iso.bytes(40 * kSector, "a");
  iso.bytes(41 * kSector, "b");
  Loaded m;
  load_memory(&m, iso.image());
  Opened root = open_path(m.volume, "");
  std::vector<std::string> names;
  for (const Entry& e : list_dir(root.file)) names.push_back(e.name);
  EXPECT_EQ(names, (std::vector<std::string>{"A.TXT", "B.TXT"}));
  root.file->release();
}

TEST(Iso9660, ReadsLinkTargetsAndExtendedAttributesLater) {
  Record link{"LINK;1", 40, 12, 0x20};
  Record with_ea{"EA.TXT;1", 41, 3, 0, 1};  // record at 41, data at 42
  Record both{"BOTH;1", 43, 4, 0x20, 1};    // a link with a record: neither is read
  Record zero_date{"ZERO;1", 45, 0};
  std::memset(zero_date.date, 0, 7);
  CraftedIso iso = primary_with({link, with_ea, both, zero_date});
  iso.bytes(40 * kSector, std::string("target/file\0junk", 16));
  iso.bytes(41 * kSector + 10, "2019050607080900\x04");   // created 06:08:09 at UTC+1
  iso.bytes(41 * kSector + 27, "2019050607080950\xFC");   // modified 08:08:09.5 at UTC-1
  iso.bytes(42 * kSector, "eee");
  Loaded m;
  load_memory(&m, iso.image());

  // Listing alone leaves the postponed reads queued.
  Opened root = open_path(m.volume, "");
  std::vector<Entry> before = list_dir(root.file);
  root.file->release();
  ASSERT_EQ(before.size(), 4u);
  EXPECT_EQ(before[1].name, "EA.TXT");
  EXPECT_EQ(before[1].info.writeTime, kRecorded);
  EXPECT_EQ(before[1].info.createTime, 0);
  EXPECT_EQ(before[2].name, "LINK");
  EXPECT_EQ(before[2].info.fileType, file_type::symlink);
  EXPECT_EQ(before[2].info.linkData, nullptr);

  // The next successful open runs them.
  Opened ea = open_path(m.volume, "ea.txt");
  const int64_t created = int64_t(units_from_unix_seconds(1557122889));   // 2019-05-06 06:08:09 UTC
  const int64_t modified = int64_t(units_from_unix_seconds(1557130089)) + 5000000;  // 08:08:09.5 UTC
  EXPECT_EQ(ea.file->info()->createTime, created);
  EXPECT_EQ(ea.file->info()->writeTime, modified);
  EXPECT_EQ(read_all(ea.file), "eee");
  ea.file->release();

  Opened l = open_path(m.volume, "link");
  EXPECT_STREQ(l.file->info()->linkData, "target/file");
  EXPECT_EQ(l.file->info()->fileSize, 0u);
  l.file->release();
  Opened b = open_path(m.volume, "both");
  EXPECT_EQ(b.file->info()->linkData, nullptr);
  EXPECT_EQ(b.file->info()->createTime, 0);
  b.file->release();
  Opened z = open_path(m.volume, "zero");
  EXPECT_EQ(z.file->info()->writeTime, 0);
  z.file->release();
}

TEST(Iso9660, InterleavedFilesAndVersionSuffixes) {
  Record interleaved{"INTER.BIN;1", 40, 100};
  interleaved.unit_size = 1;
  interleaved.gap = 1;
  CraftedIso iso = primary_with({interleaved, {"A;0", 41, 1}, {"FILE.;1", 41, 1}, {"DIR;1", 22, kSector, 0x02}});
  iso.directory(22, 20, {});
  Loaded m;
  load_memory(&m, iso.image());
  Opened root = open_path(m.volume, "");
  std::vector<std::string> names;
  for (const Entry& e : list_dir(root.file)) {
    names.push_back(e.name);
    if (e.name == "INTER.BIN") {
      EXPECT_EQ(e.info.fileSize, 0u);
    }
  }
  EXPECT_EQ(names, (std::vector<std::string>{"A;0", "DIR;1", "FILE", "INTER.BIN"}));
  root.file->release();

  // An enhanced volume keeps the suffixes.
  CraftedIso enhanced = primary_with({{"README.TXT;1", 41, 1}}, 2);
  Loaded e;
  load_memory(&e, enhanced.image());
  Opened r = open_path(e.volume, "README.TXT;1");
  EXPECT_EQ(r.status, 0u);
  if (r.file) r.file->release();
}

TEST(Iso9660, MalformedRecordEndsTheListingKeepingEarlierEntries) {
  struct Case {
    size_t offset;  // into B.TXT's record
    uint8_t value;
  };
  // A record length of 20, then an identifier longer than its record.
  for (const Case& c : {Case{0, 20}, Case{32, 40}}) {
    CraftedIso iso = primary_with({{"A.TXT;1", 40, 1}, {"B.TXT;1", 41, 1}, {"C.TXT;1", 42, 1}});
    iso.sector(20)[68 + 40 + c.offset] = c.value;
    Loaded m;
    load_memory(&m, iso.image());
    Opened root = open_path(m.volume, "");
    std::vector<std::string> names;
    for (const Entry& e : list_dir(root.file)) names.push_back(e.name);
    EXPECT_EQ(names, (std::vector<std::string>{"A.TXT"}));
    root.file->release();
  }
}

TEST(Iso9660, VolumeDatesLabelAndRootSize) {
  CraftedIso iso(40);
  iso.descriptor(16, 2, 1, "%/@", 20, 2 * kSector, "");
  const std::string label = std::string("\0L\0a\0b\0e\0l\0 \0 ", 14);
  iso.bytes(16 * kSector + 40, label + std::string(18, '\0'));
  iso.directory(20, 20, {});
  Loaded m;
  load_memory(&m, iso.image());
  ASSERT_EQ(m.status, 0u);
  EXPECT_STREQ(m.volume->info()->label, "Label");
  const int64_t created = int64_t(units_from_unix_seconds(1577927045));  // 2020-01-02 01:04:05 UTC
  EXPECT_EQ(m.volume->info()->createTime, created);
  Opened root = open_path(m.volume, "");
  EXPECT_EQ(root.file->info()->writeTime, created);
  EXPECT_EQ(root.file->info()->fileSize, 2 * kSector);
  root.file->release();
}

}  // namespace
