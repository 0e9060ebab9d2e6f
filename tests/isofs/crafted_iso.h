// Small ISO 9660 images written byte by byte, for the cases no tool makes:
// each test lays out its descriptors and directory records by hand.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace isofs_test {

constexpr uint32_t kSector = 2048;

struct Record {
  std::string id;  // raw identifier bytes
  uint32_t extent = 0;
  uint32_t length = 0;
  uint8_t flags = 0;
  uint8_t ea_blocks = 0;
  uint8_t date[7] = {121, 3, 4, 5, 6, 7, 0};  // 2021-03-04 05:06:07 UTC
  uint8_t unit_size = 0;
  uint8_t gap = 0;
};

inline void put32_both(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) {
    p[i] = uint8_t(v >> (8 * i));
    p[7 - i] = uint8_t(v >> (8 * i));
  }
}

inline std::vector<uint8_t> record_bytes(const Record& r) {
  const size_t len = 33 + r.id.size() + (r.id.size() % 2 == 0 ? 1 : 0);
  std::vector<uint8_t> b(len);
  b[0] = uint8_t(len);
  b[1] = r.ea_blocks;
  put32_both(&b[2], r.extent);
  put32_both(&b[10], r.length);
  std::memcpy(&b[18], r.date, 7);
  b[25] = r.flags;
  b[26] = r.unit_size;
  b[27] = r.gap;
  b[28] = 1;
  b[31] = 1;
  b[32] = uint8_t(r.id.size());
  std::memcpy(&b[33], r.id.data(), r.id.size());
  return b;
}

class CraftedIso {
 public:
  explicit CraftedIso(uint32_t sectors) : image_(size_t{sectors} * kSector) {}

  uint8_t* sector(uint32_t n) { return &image_[size_t{n} * kSector]; }
  const std::vector<uint8_t>& image() const { return image_; }

  // A volume descriptor: type 1 primary, 2 supplementary (version 2:
  // enhanced), 255 terminator.
  void descriptor(uint32_t n, uint8_t type, uint8_t version = 1, const char* escapes = "",
                  uint32_t root_extent = 0, uint32_t root_length = kSector, const char* label = "") {
    uint8_t* d = sector(n);
    d[0] = type;
    std::memcpy(d + 1, "CD001", 5);
    d[6] = version;
    std::memset(d + 40, ' ', 32);
    std::memcpy(d + 40, label, std::strlen(label));
    std::memcpy(d + 88, escapes, std::strlen(escapes));
    Record root{std::string(1, '\0'), root_extent, root_length, 0x02};
    const std::vector<uint8_t> r = record_bytes(root);
    std::memcpy(d + 156, r.data(), r.size());
    std::memcpy(d + 813, "2020010203040500\x08", 17);  // 2020-01-02 03:04:05 at UTC+2
    std::memcpy(d + 830, "2020010203040500\x08", 17);
  }

  void marker(uint32_t n, const char* id) {
    uint8_t* d = sector(n);
    std::memcpy(d + 1, id, 5);
    d[6] = 1;
  }

  // Writes records one after another from byte offset `at` of the image;
  // returns the offset after them. The self and parent records come first
  // when dir_extent is given.
  size_t records(size_t at, const std::vector<Record>& list) {
    for (const Record& r : list) {
      const std::vector<uint8_t> b = record_bytes(r);
      std::memcpy(&image_[at], b.data(), b.size());
      at += b.size();
    }
    return at;
  }

  size_t directory(uint32_t extent, uint32_t parent, const std::vector<Record>& list) {
    std::vector<Record> all{{std::string(1, '\0'), extent, kSector, 0x02},
                            {std::string(1, '\1'), parent, kSector, 0x02}};
    all.insert(all.end(), list.begin(), list.end());
    return records(size_t{extent} * kSector, all);
  }

  void bytes(size_t at, const std::string& data) { std::memcpy(&image_[at], data.data(), data.size()); }

 private:
  std::vector<uint8_t> image_;
};

}  // namespace isofs_test
