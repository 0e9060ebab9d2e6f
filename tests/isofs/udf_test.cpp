// The UDF reader on crafted images: anchors, continued allocation,
// embedded data, indirect entries, links, zoned times, extended attributes,
// unrecorded extents, metadata partitions and looping pointers.
#include <gtest/gtest.h>

#include "base/datetime.h"
#include "isofs/udf_text.h"
#include "tests/isofs/crafted_udf.h"
#include "tests/isofs/volume_walk.h"

using namespace isofs_test;
using U = CraftedUdf;

namespace {

// Converts Unix seconds into the tick units that file and volume times use.
int64_t utc(int64_t unix_seconds) { return int64_t(units_from_unix_seconds(unix_seconds)); }

// Builds the 500 sectors many.bin should read as. Sector i is filled with 'a' + i % 20, matching
// blocks 100 to 119 written below.
std::string many_content() {
  std::string s;
  for (int i = 0; i < 500; ++i) s += std::string(U::kSector, char('a' + i % 20));
  return s;
}

// Selects where the anchor sits and whether the descriptor sequence loops back on itself. Every
// choice must load the same tree.
enum class Anchor { at_256, only_last, pointer_loop };

// The root directory of partition 0 holds one file per case.
CraftedUdf rich_image(Anchor anchor) {
  CraftedUdf u(800);
  u.volume_sequence({U::type1_map(0)});
  if (anchor == Anchor::only_last) {
    // Only the last sector holds an anchor, so the reader must find it there when sector 256 has
    // none.
    u.anchor(u.sectors() - 1);
  } else {
    u.anchor(256);
  }
  if (anchor == Anchor::pointer_loop) {
    // The sequence ends with a pointer back to its own start.
    std::memset(u.sector(35), 0, U::kSector);
    // A tag 3 descriptor (a volume descriptor pointer) whose extent, 16 sectors at sector 32,
    // points at the sequence that contains it. The reader must stop following it rather than loop.
    U::le32(u.sector(35) + 20, 16 * U::kSector);
    U::le32(u.sector(35) + 24, 32);
    U::tag(u.sector(35), 3);
  }
  U::file_set(u.block(0), 1, 0);
  // The first entry, flags 0x0A, is the parent entry, and "Sub" carries the 0x02 directory flag.
  const std::vector<uint8_t> root = U::fids({{"", 0x0A, 1},
                                             {"", 0, 10},  // no identifier: no entry
                                             {"embedded.txt", 0, 10},
                                             {"many.bin", 0, 11},
                                             {"link", 0, 17},
                                             {"zoned.txt", 0, 14},
                                             {"sparse.bin", 0, 15},
                                             {"attr.txt", 0, 16},
                                             {"indirect", 0, 30},
                                             {"loop", 0, 32},
                                             {"Sub", 0x02, 40},
                                             {"ea_icb.txt", 0, 50}});
  // The identifiers sit in block 2. The directory entry in block 1 (file type 4, allocation 0)
  // points at them with one short extent of their exact length.
  std::memcpy(u.block(2), root.data(), root.size());
  U::entry(u.block(1), 4, 0, U::short_ads({{uint32_t(root.size()), 2}}));

  const std::string inline_data = "inline data!";
  // Allocation type 3 keeps the data inside the entry itself, so no extent is read.
  U::entry(u.block(10), 5, 3, std::vector<uint8_t>(inline_data.begin(), inline_data.end()));

  // 500 one-block extents: 233 in the entry, 200 and 67 in two allocation
  // extent descriptors.
  std::vector<std::pair<uint32_t, uint32_t>> extents;
  for (uint32_t i = 0; i < 500; ++i) extents.push_back({U::kSector, 100 + i % 20});
  for (uint32_t k = 0; k < 20; ++k) std::memset(u.block(100 + k), 'a' + int(k), U::kSector);
  // Each part of the extent list ends with a short extent whose top two bits are 3. That marks a
  // continuation, whose location is the next allocation extent descriptor. The entry holds 233,
  // and blocks 12 and 13 hold 200 and 67, for 500 in all.
  auto area = [&](size_t from, size_t to, uint32_t next_block) {
    std::vector<std::pair<uint32_t, uint32_t>> part(extents.begin() + long(from), extents.begin() + long(to));
    if (next_block) part.push_back({(3u << 30) | U::kSector, next_block});
    return U::short_ads(part);
  };
  U::entry(u.block(11), 5, 0, area(0, 233, 12));
  for (auto [block, from, to, next] : {std::tuple{12u, 233u, 433u, 13u}, std::tuple{13u, 433u, 500u, 0u}}) {
    const std::vector<uint8_t> ads = area(from, to, next);
    // An allocation extent descriptor (tag 258) keeps its descriptor byte count at offset 20 and
    // the descriptors from offset 24.
    U::le32(u.block(block) + 20, uint32_t(ads.size()));
    std::memcpy(u.block(block) + 24, ads.data(), ads.size());
    U::tag(u.block(block), 258);
  }

  U::entry(u.block(17), 12, 0, U::short_ads({{9, 18}}));  // a symbolic link

  U::entry(u.block(14), 5, 3, {'z'}, true);
  U::timestamp(u.block(14) + 92, 60, 2021, 3, 4, 12, 0, 0);   // written 11:00 UTC
  U::timestamp(u.block(14) + 104, -120, 2021, 1, 1, 0, 0, 0);  // created 02:00 UTC

  // Recorded data, then an allocated but unrecorded extent and an
  // unallocated one: both read as zeros.
  std::memset(u.block(20), 'A', U::kSector);
  std::memset(u.block(21), 'G', U::kSector);
  // The top two bits of each length give the extent type. Type 1 is allocated but unrecorded, so
  // block 21's 'G' bytes must read as zeros. Type 2 is unallocated. The file is kSector + kSector
  // + 1000 bytes long.
  U::entry(u.block(15), 5, 0, U::short_ads({{U::kSector, 20}, {(1u << 30) | U::kSector, 21}, {(2u << 30) | 1000, 0}}));

  // An extended attribute header and a file times attribute with the creation time.
  std::vector<uint8_t> attributes(24 + 32);
  // A 24-byte extended attribute header (tag 262), then a file-times attribute at offset 24 of
  // type 5, subtype 1 and length 32. Its data is 12 bytes, and the existence flags at 40 set bit 0
  // for creation time. The timestamp sits at 44.
  U::tag(attributes.data(), 262);
  U::le32(&attributes[24], 5);
  attributes[28] = 1;
  U::le32(&attributes[32], 32);
  U::le32(&attributes[36], 12);
  U::le32(&attributes[40], 1);
  U::timestamp(&attributes[44], 0, 2019, 2, 3, 4, 5, 6);
  U::entry(u.block(16), 5, 3, {'a', 't', 't', 'r'}, false, attributes);

  // An indirect entry leading to the real one, and one leading to itself.
  U::long_ad(u.block(30) + 36, U::kSector, 31, 0);
  U::tag(u.block(30), 259);
  const std::string via = "via indirect";
  U::entry(u.block(31), 5, 3, std::vector<uint8_t>(via.begin(), via.end()));
  U::long_ad(u.block(32) + 36, U::kSector, 32, 0);
  U::tag(u.block(32), 259);

  // An extended attribute ICB that leads to the attribute file's own entry:
  // that entry must not be taken for the file's.
  U::entry(u.block(50), 5, 3, {'k', 'e', 'e', 'p'});
  U::long_ad(u.block(50) + 112, U::kSector, 51, 0);
  U::entry(u.block(51), 8, 3, std::vector<uint8_t>(300, 'x'));

  // A directory whose identifiers are embedded in its entry.
  U::entry(u.block(40), 4, 3, U::fids({{"", 0x0A, 1}, {"inner.txt", 0, 41}}));
  U::entry(u.block(41), 5, 3, {'i', 'n', 'n', 'e', 'r'});
  return u;
}

TEST(Udf, ReadsEveryKindOfEntry) {
  // The same tree must load whichever way the anchor is found.
  for (Anchor anchor : {Anchor::at_256, Anchor::only_last, Anchor::pointer_loop}) {
    SCOPED_TRACE(int(anchor));
    const CraftedUdf u = rich_image(anchor);
    Loaded m;
    load_memory(&m, u.image());
    ASSERT_EQ(m.status, 0u);
    EXPECT_STREQ(m.volume->info()->label, "FILE SET");
    const int64_t file_set_time = utc(1654592950);  // 2022-06-07 09:09:10 UTC
    EXPECT_EQ(m.volume->info()->createTime, file_set_time);

    Opened top = open_path(m.volume, ".$media");
    std::vector<std::string> volumes;
    for (const Entry& e : list_dir(top.file)) volumes.push_back(e.name);
    top.file->release();
    EXPECT_EQ(volumes, (std::vector<std::string>{"image.iso", "udf"}));

    // The root's entry replaces the write time; the creation time stays.
    Opened root = open_path(m.volume, "");
    EXPECT_EQ(root.file->info()->createTime, file_set_time);
    EXPECT_EQ(root.file->info()->writeTime, utc(1614834367));  // 2021-03-04 05:06:07 UTC
    std::vector<std::string> names;
    for (const Entry& e : list_dir(root.file)) names.push_back(e.name);
    root.file->release();
    // The expected order is not the recorded order: names come back alphabetised regardless of
    // case, and the identifier-less entry is absent.
    EXPECT_EQ(names, (std::vector<std::string>{"attr.txt", "ea_icb.txt", "embedded.txt", "indirect", "link", "loop",
                                               "many.bin", "sparse.bin", "Sub", "zoned.txt"}));

    struct Case {
      const char* path;
      std::string content;
    };
    const Case cases[] = {{"embedded.txt", "inline data!"},
                          {"many.bin", many_content()},
                          {"sparse.bin", std::string(U::kSector, 'A') + std::string(U::kSector + 1000, '\0')},
                          {"attr.txt", "attr"},
                          {"indirect", "via indirect"},
                          {"loop", ""},
                          {"Sub/inner.txt", "inner"},
                          {"zoned.txt", "z"},
                          {"ea_icb.txt", "keep"}};
    for (const Case& c : cases) {
      Opened f = open_path(m.volume, c.path);
      ASSERT_EQ(f.status, 0u) << c.path;
      // The size is checked first, so a short or long read is reported apart from a content
      // mismatch.
      EXPECT_EQ(f.file->info()->fileSize, c.content.size()) << c.path;
      EXPECT_TRUE(read_all(f.file) == c.content) << c.path;
      f.file->release();
    }

    Opened link = open_path(m.volume, "link");
    EXPECT_EQ(link.file->info()->fileType, file_type::symlink);
    EXPECT_EQ(link.file->info()->fileFlags, 0x06);
    EXPECT_EQ(link.file->info()->linkData, nullptr);
    link.file->release();
    Opened zoned = open_path(m.volume, "zoned.txt");
    EXPECT_EQ(zoned.file->info()->writeTime, utc(1614855600));   // 2021-03-04 11:00 UTC
    EXPECT_EQ(zoned.file->info()->createTime, utc(1609466400));  // 2021-01-01 02:00 UTC
    zoned.file->release();
    Opened ea_icb = open_path(m.volume, "ea_icb.txt");
    // Flags of 0 show the attribute file's entry, reached through offset 112 of block 50, was not
    // read as this file's entry.
    EXPECT_EQ(ea_icb.file->info()->fileFlags, 0);
    ea_icb.file->release();
    Opened attr = open_path(m.volume, "attr.txt");
    EXPECT_EQ(attr.file->info()->createTime, utc(1549166706));  // 2019-02-03 04:05:06 UTC
    attr.file->release();
  }
}

TEST(Udf, ReadsThroughAMetadataPartition) {
  // The second partition map is a metadata partition whose metadata file's entry is block 50. The
  // file set is taken from partition 1.
  CraftedUdf u(800);
  u.anchor(256);
  u.volume_sequence({U::type1_map(0), U::metadata_map(0, 50)}, 1);
  // The metadata file: ten blocks from block 60 of the physical partition.
  U::entry(u.block(50), 250, 0, U::short_ads({{10 * U::kSector, 60}}));
  U::file_set(u.block(60), 1, 1);
  // Partition 1 addresses are metadata blocks. The root at 1, its identifiers at 2 and data.bin at
  // 3 land on physical blocks 61, 62 and 63.
  const std::vector<uint8_t> root = U::fids({{"", 0x0A, 1, 1}, {"data.bin", 0, 3, 1}});
  U::entry(u.block(61), 4, 0, U::short_ads({{uint32_t(root.size()), 2}}));
  std::memcpy(u.block(62), root.data(), root.size());
  std::vector<uint8_t> data_ad(16);
  // The long extent of data.bin names partition 0, so its five bytes are read straight from
  // physical block 80.
  U::long_ad(data_ad.data(), 5, 80, 0);
  U::entry(u.block(63), 5, 1, data_ad);
  std::memcpy(u.block(80), "hello", 5);

  Loaded m;
  load_memory(&m, u.image());
  ASSERT_EQ(m.status, 0u);
  Opened data = open_path(m.volume, "data.bin");
  ASSERT_EQ(data.status, 0u);
  EXPECT_EQ(read_all(data.file), "hello");
  data.file->release();
  // The metadata file is exposed as a file of its full ten-block size.
  Opened meta = open_path(m.volume, ".$media/udf_metadata_1");
  ASSERT_EQ(meta.status, 0u);
  EXPECT_EQ(meta.file->info()->fileSize, 10u * U::kSector);
  EXPECT_EQ(meta.file->info()->fileFlags, 0x06);
  meta.file->release();
}

TEST(Udf, FailsWithoutAnchorOrFileSetAndKeepsIsoVolume) {
  // No anchor anywhere: 11.
  CraftedUdf bare(800);
  Loaded m;
  load_memory(&m, bare.image());
  EXPECT_EQ(m.status, 11u);

  // A bridge medium (primary, BEA01, NSR02, TEA01) whose file set fails its
  // tag check: the ISO 9660 root stays the default.
  CraftedUdf bridge = rich_image(Anchor::at_256);
  uint8_t* pvd = bridge.sector(16);
  std::memset(pvd, 0, 7);
  // Sector 16 is rewritten as a primary descriptor: type 1, "CD001", version 1. Offset 156 starts
  // its root record, with length 34 and an identifier length of 1 at 156 + 32.
  std::memcpy(pvd, "\x01" "CD001\x01", 7);
  pvd[156] = 34;
  pvd[156 + 32] = 1;
  bridge.marker(17, "BEA01");
  bridge.marker(18, "NSR02");
  bridge.marker(19, "TEA01");
  // Byte 4 of a descriptor tag is its checksum, so flipping a bit makes the file set fail its tag
  // check.
  bridge.block(0)[4] ^= 1;
  Loaded b;
  load_memory(&b, bridge.image());
  ASSERT_EQ(b.status, 0u);
  Opened root = open_path(b.volume, "");
  EXPECT_EQ(root.file->info()->fileId, 16u * U::kSector);
  root.file->release();
  Opened top = open_path(b.volume, ".$media");
  std::vector<std::string> names;
  for (const Entry& e : list_dir(top.file)) names.push_back(e.name);
  top.file->release();
  // No "udf" entry is listed, so a volume whose file set fails is not exposed at all.
  EXPECT_EQ(names, (std::vector<std::string>{"image.iso", "volume01"}));
}

TEST(Udf, TimestampsAndNames) {
  struct Case {
    uint16_t type_zone;
    int hour;
    int64_t unix_seconds;
  };
  // The top four bits of the first field are the timestamp type, and the low twelve a signed
  // minute offset. 0x1000 - 90 is -90, so 12:00 local is 13:30 UTC (1614864600).
  const Case cases[] = {
      {0x1000 | 60, 12, 1614855600},            // local time 60 minutes ahead: one hour earlier
      {0x1000 | (0x1000 - 90), 12, 1614864600},  // 90 minutes behind
      {0x1000 | 0x801, 12, 1614859200},          // -2047: no zone recorded
      {0x0000 | 60, 12, 1614859200},             // type 0: taken as UTC
  };
  for (const Case& c : cases) {
    uint8_t ts[12] = {};
    U::timestamp(ts, 0, 2021, 3, 4, c.hour, 0, 0);
    U::le16(ts, c.type_zone);
    EXPECT_EQ(IsoFs::udf_timestamp(ts), utc(c.unix_seconds)) << std::hex << c.type_zone;
  }
  uint8_t bad[12] = {};
  U::timestamp(bad, 0, 2021, 0, 4, 12, 0, 0);
  // Month 0 is not a valid date and converts to 0 ticks.
  EXPECT_EQ(IsoFs::udf_timestamp(bad), 0);

  char out[IsoFs::kUdfNameBytes + 1];
  // The first byte gives the character width: 16 for two-byte big-endian characters, 8 for single
  // bytes. 'a' takes 1 UTF-8 byte and U+4E00 takes 3, so 4 bytes are written.
  const uint8_t ucs[] = {16, 0x00, 'a', 0x4E, 0x00};
  EXPECT_EQ(IsoFs::udf_identifier(ucs, sizeof ucs, out), 4u);
  EXPECT_STREQ(out, "a\xE4\xB8\x80");
  const uint8_t latin[] = {8, 'x', 0xE9};
  IsoFs::udf_identifier(latin, sizeof latin, out);
  EXPECT_STREQ(out, "x\xC3\xA9");
  char label[IsoFs::kUdfLabelBytes] = "kept";
  uint8_t empty[32] = {};
  // An all-zero label field leaves the label passed in unchanged.
  IsoFs::udf_label(empty, sizeof empty, label);
  EXPECT_STREQ(label, "kept");
}

}  // namespace
