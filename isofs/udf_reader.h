// The UDF reader's internals shared by its loading and its reading: the
// descriptor helpers, the work items and the reader itself.
#pragma once
#include <cstdint>

#include "isofs/media.h"
#include "isofs/volume.h"

namespace IsoFs {

namespace udf {

inline uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
inline uint32_t le32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline uint32_t sectors_for(uint32_t bytes) { return uint32_t((uint64_t{bytes} + kSectorSize - 1) / kSectorSize); }

constexpr uint32_t kMaxMaps = 10;
constexpr uint32_t kMaxPartitions = 20;
constexpr uint32_t kLengthMask = 0x3FFFFFFF;
// Phases one work item may pass through (indirect entries, continuations):
// a medium whose pointers loop must not keep the queue busy for ever.
constexpr uint32_t kMaxPhases = 1024;
// Volume descriptor pointers followed in one scan, for the same reason.
constexpr uint32_t kMaxPointers = 64;

namespace tag {
constexpr uint16_t primary = 1, anchor = 2, pointer = 3, partition = 5, logical = 6, file_set = 256,
                   identifier = 257, extent = 258, indirect = 259, file_entry = 261, ea_header = 262,
                   extended_entry = 266;
}

// The identifier of a descriptor whose tag checks out, 0 otherwise.
inline uint16_t tag_id(const uint8_t* d) {
  uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = uint8_t(sum + d[i]);
  return sum == d[4] ? le16(d) : 0;
}

struct LongAd {
  uint32_t length, block, partition;
};
inline LongAd long_ad(const uint8_t* p) { return {le32(p) & kLengthMask, le32(p + 4), le16(p + 8)}; }

}  // namespace udf

struct UdfExpandWorkState final : ExpandWorkState {
  explicit UdfExpandWorkState(File* f) : ExpandWorkState(f) {}
  uint32_t ad_type = 0;  // 0 short, 1 long, 2 extended, 3 embedded
  uint32_t length = 0;
  uint32_t sector = 0;
  uint32_t partition = 0;
  uint32_t phases = 0;
  bool attributes_only = false;  // visiting the extended attribute record
};

class UdfVolume final : public Volume {
 public:
  explicit UdfVolume(Media* media) : Volume(media, kSectorSize) {}
  void release() override { delete this; }
  void expand(ExpandWorkState* item, uint8_t* buffer, uint32_t buffer_size) override;
  uint32_t list(File* dir, bool* run_now) override;

  uint32_t translate(uint32_t ref, uint32_t block) const {
    if (ref < map_count) return start[ref] + block;
    return ref ? start[0] + block : block;
  }
  // Queues a work item for file at the translated ICB; false without memory.
  bool queue_entry(File* file, const udf::LongAd& icb);

  uint32_t map_count = 0;
  uint32_t start[udf::kMaxMaps] = {};  // medium sector of each map's block 0

 private:
  bool take_allocation(UdfExpandWorkState* w, const uint8_t* area, uint32_t len, uint32_t entry_sector,
                       uint32_t area_offset);
  void take_attributes(File* file, const uint8_t* area, uint32_t len);
  void take_entry(UdfExpandWorkState* w, const uint8_t* d, uint32_t entry_sector, bool* continuation);
};

}  // namespace IsoFs
