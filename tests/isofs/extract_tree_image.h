// Fixtures for the extraction tests: small ISO 9660 images laid out from a
// tree description (an enhanced volume, whose UTF-8 names may hold any
// bytes, including the hostile ones no tool writes), a sector source that
// can fail reads or fire a pin past a given offset, and a report sink that
// keeps what it is told.
#pragma once
#include <cstdarg>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/format.h"
#include "isofs/extract_report.h"
#include "tests/isofs/crafted_iso.h"
#include "tests/isofs/volume_walk.h"

namespace isofs_test {

struct Node {
  enum Kind { file, dir, link };
  std::string name;  // raw identifier bytes
  Kind kind = file;
  std::string data;  // a file's bytes or a link's target
  std::vector<Node> children;
};

inline Node file_node(const std::string& name, const std::string& data) { return {name, Node::file, data, {}}; }
inline Node dir_node(const std::string& name, std::vector<Node> children) {
  return {name, Node::dir, "", std::move(children)};
}
inline Node link_node(const std::string& name, const std::string& target) { return {name, Node::link, target, {}}; }

// Directories take one sector each (their records must fit it), data
// follows in whole sectors; every record carries the date 2021-03-04
// 05:06:07 UTC.
class TreeImage {
 public:
  static std::vector<uint8_t> build(const std::vector<Node>& root) {
    TreeImage t;
    const uint32_t root_sector = t.place_dir(root);
    CraftedIso iso(t.next_);
    iso.descriptor(16, 2, 2, "", root_sector, kSector, "TREE");
    iso.descriptor(17, 255);
    t.write_dir(&iso, root, root_sector, root_sector);
    return iso.image();
  }

 private:
  static uint32_t data_sectors(const Node& n) { return uint32_t((n.data.size() + kSector - 1) / kSector); }

  uint32_t place_dir(const std::vector<Node>& children) {
    const uint32_t sector = next_++;
    for (const Node& n : children) place_[&n] = n.kind == Node::dir ? place_dir(n.children) : place_data(n);
    return sector;
  }
  uint32_t place_data(const Node& n) {
    const uint32_t sector = n.data.empty() ? 0 : next_;
    next_ += data_sectors(n);
    return sector;
  }

  void write_dir(CraftedIso* iso, const std::vector<Node>& children, uint32_t sector, uint32_t parent) {
    std::vector<Record> records;
    for (const Node& n : children) {
      const uint32_t at = place_.at(&n);
      if (n.kind == Node::dir) {
        records.push_back({n.name, at, kSector, 0x02});
        write_dir(iso, n.children, at, sector);
      } else {
        records.push_back({n.name, at, uint32_t(n.data.size()), uint8_t(n.kind == Node::link ? 0x20 : 0)});
        if (!n.data.empty()) iso->bytes(size_t{at} * kSector, n.data);
      }
    }
    iso->directory(sector, parent, records);
  }

  uint32_t next_ = 18;
  std::map<const Node*, uint32_t> place_;
};

// A sector source over an image. Reads that reach past fail_from fail with
// error 23; a read that reaches past fire_from fires fire_pin first.
class TestMedia final : public ZrlesMedia {
 public:
  explicit TestMedia(std::vector<uint8_t> image, uint64_t fail_from = UINT64_MAX, pin_i* fire_pin = nullptr,
                     uint64_t fire_from = UINT64_MAX)
      : image_(std::move(image)), fail_from_(fail_from), fire_pin_(fire_pin), fire_from_(fire_from) {}
  void release() override { delete this; }
  uint32_t open(CisoPasswordSource*) override { return 0; }
  uint64_t size() override { return image_.size(); }
  uint32_t read(uint64_t offset, void* buffer, size_t length) override {
    if (offset > image_.size() || length > image_.size() - offset) return werr::handle_eof;
    if (fire_pin_ && offset + length > fire_from_) fire_pin_->fire();
    if (offset + length > fail_from_) return werr::crc;
    std::memcpy(buffer, &image_[offset], length);
    return 0;
  }
  void close_files() override {}

 private:
  ~TestMedia() = default;
  std::vector<uint8_t> image_;
  uint64_t fail_from_;
  pin_i* fire_pin_;
  uint64_t fire_from_;
};

struct Report final : kv_report_i {
  std::string text;
  void write(const char* t) override { text += t; }
  void format(const char* f, ...) override {
    kv_mp_c mp;
    va_list args;
    va_start(args, f);
    const char* s = mp_vfmt_narrow(&mp, f, args);
    va_end(args);
    if (s) text += s;
  }
};

}  // namespace isofs_test
