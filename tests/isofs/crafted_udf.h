// Small UDF images written descriptor by descriptor, for the cases no tool
// makes: anchors in odd places, embedded data, continued allocation,
// indirect entries, metadata partitions, zoned timestamps.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace isofs_test {

class CraftedUdf {
 public:
  static constexpr uint32_t kSector = 2048;
  static constexpr uint32_t kPartitionStart = 300;

  explicit CraftedUdf(uint32_t sectors) : image_(size_t{sectors} * kSector) {
    marker(16, "BEA01");
    marker(17, "NSR02");
    marker(18, "TEA01");
  }

  uint8_t* sector(uint32_t n) { return &image_[size_t{n} * kSector]; }
  uint8_t* block(uint32_t b) { return sector(kPartitionStart + b); }
  uint32_t sectors() const { return uint32_t(image_.size() / kSector); }
  const std::vector<uint8_t>& image() const { return image_; }

  static void le16(uint8_t* p, uint32_t v) { p[0] = uint8_t(v), p[1] = uint8_t(v >> 8); }
  static void le32(uint8_t* p, uint32_t v) {
    for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
  }
  static void long_ad(uint8_t* p, uint32_t length, uint32_t block, uint16_t partition) {
    le32(p, length);
    le32(p + 4, block);
    le16(p + 8, partition);
  }
  // A timestamp of type 1 (local time) with its zone in minutes.
  static void timestamp(uint8_t* p, int zone, int year, int month, int day, int hour, int minute, int second) {
    le16(p, 0x1000 | (uint32_t(zone) & 0xFFF));
    le16(p + 2, uint32_t(year));
    const int rest[5] = {month, day, hour, minute, second};
    for (int i = 0; i < 5; ++i) p[4 + i] = uint8_t(rest[i]);
  }
  static void dstring(uint8_t* field, size_t n, const std::string& text) {
    field[0] = 8;
    std::memcpy(field + 1, text.data(), text.size());
    field[n - 1] = uint8_t(text.size() + 1);
  }
  // Fills in a descriptor tag with a valid checksum.
  static void tag(uint8_t* d, uint16_t id) {
    le16(d, id);
    le16(d + 2, 2);
    uint8_t sum = 0;
    for (int i = 0; i < 16; ++i)
      if (i != 4) sum = uint8_t(sum + d[i]);
    d[4] = sum;
  }

  void marker(uint32_t n, const char* id) {
    std::memcpy(sector(n) + 1, id, 5);
    sector(n)[6] = 1;
  }
  void anchor(uint32_t at, uint32_t vds = 32, uint32_t vds_length = 16 * kSector) {
    uint8_t* d = sector(at);
    le32(d + 16, vds_length);
    le32(d + 20, vds);
    tag(d, 2);
  }

  // Primary volume (32), partition 0 at kPartitionStart (33), logical
  // volume (34) with the given maps and the file set at block 0 of
  // fsd_partition, terminator (35).
  void volume_sequence(const std::vector<std::vector<uint8_t>>& maps, uint16_t fsd_partition = 0) {
    uint8_t* pvd = sector(32);
    dstring(pvd + 24, 32, "PVD LABEL");
    timestamp(pvd + 376, 0, 2020, 1, 2, 3, 4, 5);
    tag(pvd, 1);
    uint8_t* pd = sector(33);
    le16(pd + 22, 0);
    le32(pd + 188, kPartitionStart);
    tag(pd, 5);
    uint8_t* lvd = sector(34);
    dstring(lvd + 84, 128, "LVD LABEL");
    le32(lvd + 212, kSector);
    long_ad(lvd + 248, kSector, 0, fsd_partition);
    uint32_t pos = 440;
    for (const auto& m : maps) {
      std::memcpy(lvd + pos, m.data(), m.size());
      pos += uint32_t(m.size());
    }
    le32(lvd + 264, pos - 440);
    le32(lvd + 268, uint32_t(maps.size()));
    tag(lvd, 6);
    tag(sector(35), 8);
  }
  static std::vector<uint8_t> type1_map(uint16_t partition) {
    std::vector<uint8_t> m{1, 6, 1, 0, 0, 0};
    le16(&m[4], partition);
    return m;
  }
  static std::vector<uint8_t> metadata_map(uint16_t partition, uint32_t file_block) {
    std::vector<uint8_t> m(64);
    m[0] = 2;
    m[1] = 64;
    std::memcpy(&m[5], "*UDF Metadata Partition", 23);
    le16(&m[36], 1);
    le16(&m[38], partition);
    le32(&m[40], file_block);
    return m;
  }

  // The file set descriptor at d, its root ICB at root_block of partition.
  static void file_set(uint8_t* d, uint32_t root_block, uint16_t partition) {
    timestamp(d + 16, -60, 2022, 6, 7, 8, 9, 10);  // 09:09:10 UTC
    dstring(d + 304, 32, "FILE SET");
    long_ad(d + 400, kSector, root_block, partition);
    tag(d, 256);
  }

  // A file entry (or extended file entry) at d: ICB file type, allocation
  // type, and its allocation area; attributes go before it.
  static void entry(uint8_t* d, uint8_t file_type, uint16_t ad_type, const std::vector<uint8_t>& area,
                    bool extended = false, const std::vector<uint8_t>& attributes = {}) {
    d[27] = file_type;
    le16(d + 34, ad_type);
    const uint32_t header = extended ? 216 : 176;
    timestamp(d + (extended ? 92 : 84), 0, 2021, 3, 4, 5, 6, 7);
    le32(d + (extended ? 208 : 168), uint32_t(attributes.size()));
    le32(d + (extended ? 212 : 172), uint32_t(area.size()));
    if (!attributes.empty()) std::memcpy(d + header, attributes.data(), attributes.size());
    if (!area.empty()) std::memcpy(d + header + attributes.size(), area.data(), area.size());
    tag(d, extended ? 266 : 261);
  }
  static std::vector<uint8_t> short_ads(const std::vector<std::pair<uint32_t, uint32_t>>& extents) {
    std::vector<uint8_t> area(8 * extents.size());
    for (size_t i = 0; i < extents.size(); ++i) {
      le32(&area[8 * i], extents[i].first);
      le32(&area[8 * i + 4], extents[i].second);
    }
    return area;
  }

  // File identifier descriptors, 4-byte aligned, as directory data.
  struct Fid {
    std::string name;  // compressed with 8; empty: no identifier
    uint8_t characteristics;
    uint32_t icb_block;
    uint16_t icb_partition = 0;
  };
  static std::vector<uint8_t> fids(const std::vector<Fid>& list) {
    std::vector<uint8_t> out;
    for (const Fid& f : list) {
      const size_t name_len = f.name.empty() ? 0 : f.name.size() + 1;
      std::vector<uint8_t> d((38 + name_len + 3) / 4 * 4);
      d[18] = f.characteristics;
      d[19] = uint8_t(name_len);
      long_ad(&d[20], kSector, f.icb_block, f.icb_partition);
      if (name_len) {
        d[38] = 8;
        std::memcpy(&d[39], f.name.data(), f.name.size());
      }
      tag(d.data(), 257);
      out.insert(out.end(), d.begin(), d.end());
    }
    return out;
  }

 private:
  std::vector<uint8_t> image_;
};

}  // namespace isofs_test
