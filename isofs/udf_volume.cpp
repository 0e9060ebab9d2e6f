// UDF volumes. The anchor (sector 256, else the last sector, else 257
// before it) points at the main volume descriptor sequence, which gives the
// label, the partitions and the logical volume with its partition maps and
// the file set's place. Blocks of a partition map translate to medium
// sectors through a start table; a metadata partition is addressed as one
// contiguous run from the first extent of its metadata file. Directories are
// runs of file identifier descriptors; every file entry (type, times,
// allocation) is read later, in disk order, by the medium's pending work
// queue, possibly in several phases: indirect entries, allocation extent
// continuations and an extended attribute record.
#include "isofs/udf_volume.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "isofs/media.h"
#include "isofs/sector_stream.h"
#include "isofs/udf_text.h"

namespace IsoFs {

namespace {

uint16_t le16(const uint8_t* p) { return uint16_t(p[0] | p[1] << 8); }
uint32_t le32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
uint32_t sectors_for(uint32_t bytes) { return uint32_t((uint64_t{bytes} + kSectorSize - 1) / kSectorSize); }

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
uint16_t tag_id(const uint8_t* d) {
  uint8_t sum = 0;
  for (int i = 0; i < 16; ++i)
    if (i != 4) sum = uint8_t(sum + d[i]);
  return sum == d[4] ? le16(d) : 0;
}

struct LongAd {
  uint32_t length, block, partition;
};
LongAd long_ad(const uint8_t* p) { return {le32(p) & kLengthMask, le32(p + 4), le16(p + 8)}; }

struct UdfWork final : ExpandWorkState {
  explicit UdfWork(File* f) : ExpandWorkState(f) {}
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
    if (ref < map_count_) return start_[ref] + block;
    return ref ? start_[0] + block : block;
  }
  // Queues a work item for file at the translated ICB; false without memory.
  bool queue_entry(File* file, const LongAd& icb);

  uint32_t map_count_ = 0;
  uint32_t start_[kMaxMaps] = {};

 private:
  bool take_allocation(UdfWork* w, const uint8_t* area, uint32_t len, uint32_t entry_sector, uint32_t area_offset);
  void take_attributes(File* file, const uint8_t* area, uint32_t len);
  void take_entry(UdfWork* w, const uint8_t* d, uint32_t entry_sector, bool* continuation);
};

bool UdfVolume::queue_entry(File* file, const LongAd& icb) {
  UdfWork* w = new (std::nothrow) UdfWork(file);
  if (!w) return false;
  w->length = icb.length;
  w->partition = icb.partition;
  w->sector = translate(icb.partition, icb.block);
  media_->queue(w, uint64_t{w->sector} * kSectorSize);
  return true;
}

// Allocation descriptors of the item's type; true when they ask for a
// continuation (the item then points at the next allocation extent).
bool UdfVolume::take_allocation(UdfWork* w, const uint8_t* area, uint32_t len, uint32_t entry_sector,
                                uint32_t area_offset) {
  File* file = w->file;
  if (w->ad_type == 3) {
    if (file->fi.fileSize == 0) {
      file->first.start = entry_sector;
      file->first.count = 1;
      file->fi.fileSize = len;
      file->data_offset = uint16_t(area_offset);
    }
    return false;
  }
  if (w->ad_type > 2 || file->data_offset) return false;
  const uint32_t size = w->ad_type == 0 ? 8 : w->ad_type == 1 ? 16 : 20;
  for (uint32_t pos = 0; pos + size <= len; pos += size) {
    const uint8_t* ad = area + pos;
    const uint32_t raw = le32(ad);
    const uint32_t length = raw & kLengthMask, kind = raw >> 30;
    const uint32_t block = le32(ad + (w->ad_type == 2 ? 12 : 4));
    const uint32_t partition = w->ad_type == 0 ? w->partition : le16(ad + (w->ad_type == 2 ? 16 : 8));
    if (length == 0) break;
    if (kind == 3) {
      w->sector = translate(partition, block);
      w->length = length;
      w->partition = partition;
      return true;
    }
    // An extent that is not recorded holds no data yet: it reads as zeros.
    const uint32_t start = kind == 0 ? translate(partition, block) : 0;
    if (file->first.count == 0) {
      file->first.start = start;
      file->first.count = sectors_for(length);
      file->fi.fileSize = length;
    } else if (file->append_extent(start, sectors_for(length))) {
      file->fi.fileSize += length;
    }
  }
  return false;
}

// Extended attributes: only the file times attribute is read, for the
// creation time.
void UdfVolume::take_attributes(File* file, const uint8_t* area, uint32_t len) {
  uint64_t pos = 0;
  while (pos + 12 <= len) {
    const uint8_t* a = area + pos;
    const uint32_t type = le32(a), length = le32(a + 8);
    if (length < 12) {
      pos += 12;
      continue;
    }
    if (length >= 32 && type == 5 && a[4] == 1 && pos + 32 <= len) {
      if (le32(a + 12) >= 12 && (le32(a + 16) & 1)) file->fi.createTime = udf_timestamp(a + 20);
    }
    pos += length;
  }
}

void UdfVolume::take_entry(UdfWork* w, const uint8_t* d, uint32_t entry_sector, bool* continuation) {
  File* file = w->file;
  const bool extended = le16(d) == tag::extended_entry;
  const uint16_t icb_flags = le16(d + 34);
  w->ad_type = icb_flags & 7;
  if (icb_flags & 0x0400) file->fi.fileFlags |= 0x04;
  const uint32_t header = extended ? 216 : 176;
  const uint32_t ea_len = le32(d + (extended ? 208 : 168));
  uint32_t ad_len = le32(d + (extended ? 212 : 172));
  const LongAd ea_icb = long_ad(d + (extended ? 136 : 112));
  file->fi.writeTime = udf_timestamp(d + (extended ? 92 : 84));
  if (extended) file->fi.createTime = udf_timestamp(d + 104);

  switch (d[27]) {
    case 0: case 5: case 249: file->fi.fileType = file_type::regular; break;
    case 4: file->fi.fileType = file_type::directory; break;
    case 12: file->fi.fileType = file_type::symlink; file->fi.fileFlags |= 0x06; break;
    case 250: case 251: file->fi.fileType = file_type::regular; file->fi.fileFlags |= 0x06; break;
    default: file->fi.fileType = file_type::regular; file->fi.fileFlags |= 0x06; ad_len = 0; break;
  }
  if (ea_len < kSectorSize && header + ea_len <= kSectorSize) {
    if (ea_len > 0 && file->fi.createTime == 0) {
      uint32_t skip = ea_len >= 28 && tag_id(d + header) == tag::ea_header ? 24 : 0;
      take_attributes(file, d + header + skip, ea_len - skip);
    }
    if (ad_len > 0 && ad_len < kSectorSize && header + ea_len + ad_len <= kSectorSize)
      *continuation = take_allocation(w, d + header + ea_len, ad_len, entry_sector, header + ea_len);
  }
  if (file->fi.createTime == 0 && ea_icb.length) {
    if (*continuation) {
      if (UdfWork* ea = new (std::nothrow) UdfWork(file)) {
        ea->length = ea_icb.length;
        ea->partition = ea_icb.partition;
        ea->sector = translate(ea_icb.partition, ea_icb.block);
        ea->attributes_only = true;
        media_->queue(ea, uint64_t{ea->sector} * kSectorSize);
      }
    } else {
      w->length = ea_icb.length;
      w->partition = ea_icb.partition;
      w->sector = translate(ea_icb.partition, ea_icb.block);
      w->attributes_only = true;
      *continuation = true;
    }
  }
}

void UdfVolume::expand(ExpandWorkState* item, uint8_t* buffer, uint32_t) {
  UdfWork* w = static_cast<UdfWork*>(item);
  uint8_t* halves[2] = {buffer, buffer + kSectorSize};
  const uint8_t* kept = nullptr;  // the last entry seen
  uint32_t kept_sector = 0;
  int half = 0;
  bool continuation = false;
  const uint32_t count = sectors_for(w->length);
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t sector = w->sector + k;
    if (media_->read_bytes(uint64_t{sector} * kSectorSize, halves[half], kSectorSize)) break;
    const uint8_t* d = halves[half];
    const uint16_t id = tag_id(d);
    const bool entry = id == tag::indirect || id == tag::file_entry || id == tag::extended_entry;
    if (entry && w->attributes_only) break;
    if (entry) {
      kept = d;
      kept_sector = sector;
      half ^= 1;
      continue;
    }
    if (id == tag::extent) {
      const uint32_t len = le32(d + 20);
      continuation = take_allocation(w, d + 24, len < kSectorSize - 24 ? len : kSectorSize - 24, sector, 24);
    } else if (id == tag::ea_header) {
      take_attributes(w->file, d + 24, kSectorSize - 24);
    }
    break;
  }
  w->attributes_only = false;
  if (kept && le16(kept) != tag::indirect) {
    take_entry(w, kept, kept_sector, &continuation);
  } else if (kept) {
    const LongAd next = long_ad(kept + 36);
    w->length = next.length;
    w->partition = next.partition;
    w->sector = translate(next.partition, next.block);
    continuation = true;
  }
  if (continuation && ++w->phases < kMaxPhases)
    media_->queue(w, uint64_t{w->sector} * kSectorSize);
  else
    delete w;
}

uint32_t UdfVolume::list(File* dir, bool* run_now) {
  *run_now = true;
  uint8_t* sector = static_cast<uint8_t*>(std::malloc(kSectorSize));
  if (!sector) return werr::out_of_memory;
  SectorStream stream(media_, dir, sector);
  uint32_t status = werr::ok;
  for (;;) {
    uint8_t fid[38], raw[256];
    uint64_t position = 0;
    if ((status = stream.read(fid, sizeof fid, &position))) break;
    const uint16_t id = tag_id(fid);
    if (id != tag::identifier) {
      status = id ? werr::ok : werr::bad_format;
      break;
    }
    const uint8_t characteristics = fid[18], name_len = fid[19];
    if ((status = stream.read(nullptr, le16(fid + 36))) || (status = stream.read(raw, name_len)) ||
        (status = stream.align(4)))
      break;
    if (name_len == 0 || (characteristics & 0x08)) continue;
    char name[kUdfNameBytes + 1];
    const size_t len = udf_identifier(raw, name_len, name);
    if (len == 0) continue;
    File* file = media_->add_file(dir, name, len, characteristics & 0x02 ? file_type::directory : file_type::regular,
                                  position + 1);
    if (file) queue_entry(file, long_ad(fid + 20));
  }
  std::free(sector);
  return status;
}

// --- Loading ---------------------------------------------------------------

struct PartitionDesc {
  uint16_t number;
  uint32_t start;
};

struct Map {
  uint16_t partition;
  bool metadata;
  uint32_t metadata_location;
};

struct Scan {
  char label[kUdfLabelBytes] = "";
  int64_t create_time = 0;
  PartitionDesc partitions[kMaxPartitions] = {};
  uint32_t partition_count = 0;
  Map maps[kMaxMaps] = {};
  uint32_t map_count = 0;
  LongAd file_set = {};
};

uint32_t find_anchor(Media* media, uint8_t* sector) {
  const uint32_t n = media->sector_count();
  uint32_t candidates[3] = {256, n ? n - 1 : 0, n >= 257 ? n - 257 : 0};
  const int count = n >= 257 ? 3 : n ? 2 : 1;
  for (int i = 0; i < count; ++i)
    if (!media->read_bytes(uint64_t{candidates[i]} * kSectorSize, sector, 512) && tag_id(sector) == tag::anchor)
      return candidates[i];
  return 0;
}

void take_maps(Scan* s, const uint8_t* d) {
  const uint32_t end = 440 + le32(d + 264);
  const uint32_t wanted = le32(d + 268);
  s->map_count = 0;
  uint32_t pos = 440;
  while (s->map_count < wanted && s->map_count < kMaxMaps) {
    if (end < pos + 6) return;
    const uint8_t type = d[pos], len = d[pos + 1];
    if (len % 2 || pos + len > end) return;
    Map m{};
    if (type == 1 && len >= 6) {
      m.partition = le16(d + pos + 4);
    } else if (type == 2 && len >= 64 && std::memcmp(d + pos + 5, "*UDF Virtual Partition", 23) == 0) {
      m.partition = le16(d + pos + 38);
    } else if (type == 2 && len >= 64 && std::memcmp(d + pos + 5, "*UDF Metadata Partition", 23) == 0) {
      m.partition = le16(d + pos + 38);
      m.metadata = true;
      m.metadata_location = le32(d + pos + 40);
    } else {
      return;
    }
    s->maps[s->map_count++] = m;
    pos += len;
  }
}

// Reads the descriptor sequences from the anchor on. The recorded extent
// length is taken as a count of sectors; the first sector that fails to
// read or to carry a valid tag ends a sequence.
void scan_sequence(Media* media, uint8_t* d, uint32_t location, uint32_t length, Scan* s) {
  for (uint32_t hops = 0; hops < kMaxPointers; ++hops) {
    uint32_t next_location = 0, next_length = 0;
    for (uint64_t k = 0; k < length; ++k) {
      if (media->read_bytes((uint64_t{location} + k) * kSectorSize, d, kSectorSize)) break;
      const uint16_t id = tag_id(d);
      if (id == 0) break;
      if (id == tag::primary) {
        udf_label(d + 24, 32, s->label);
        s->create_time = udf_timestamp(d + 376);
      } else if (id == tag::pointer) {
        next_location = le32(d + 24);
        next_length = le32(d + 20);
        break;
      } else if (id == tag::partition && s->partition_count < kMaxPartitions) {
        s->partitions[s->partition_count++] = {le16(d + 22), le32(d + 188)};
      } else if (id == tag::logical) {
        udf_label(d + 84, 128, s->label);
        if (uint64_t{le32(d + 264)} + 440 <= 512 && le32(d + 212) == kSectorSize) {
          s->file_set = long_ad(d + 248);
          take_maps(s, d);
        }
      }
    }
    if (!next_length) return;
    location = next_location;
    length = next_length;
  }
}

uint32_t load_metadata_files(Media* media, UdfVolume* reader, const Scan& s, File** files) {
  bool any = false;
  for (uint32_t j = 0; j < s.map_count; ++j) {
    if (!s.maps[j].metadata) continue;
    char name[32];
    std::snprintf(name, sizeof name, "udf_metadata_%u", j);
    const uint32_t sector = reader->translate(j, s.maps[j].metadata_location);
    File* file = media->add_file(media->top(), name, str_len(name), file_type::regular, uint64_t{sector} * kSectorSize + 1);
    if (!file) return werr::out_of_memory;
    file->volume = reader;
    file->fi.writeTime = s.create_time;
    files[j] = file;
    if (!reader->queue_entry(file, {kSectorSize, s.maps[j].metadata_location, j})) return werr::out_of_memory;
    any = true;
  }
  if (!any) return werr::ok;
  media->run_queue();
  for (uint32_t j = 0; j < s.map_count; ++j)
    if (files[j]) reader->start_[j] = files[j]->first.start;
  return werr::ok;
}

}  // namespace

uint32_t load_udf_volume(Media* media) {
  uint8_t* d = static_cast<uint8_t*>(std::malloc(kSectorSize));
  if (!d) return werr::out_of_memory;
  Scan* s = new (std::nothrow) Scan();
  UdfVolume* reader = s ? new (std::nothrow) UdfVolume(media) : nullptr;
  File* metadata[kMaxMaps] = {};
  uint32_t status = reader ? werr::ok : werr::out_of_memory;
  if (!status) {
    if (find_anchor(media, d)) scan_sequence(media, d, le32(d + 20), le32(d + 16), s);
    reader->map_count_ = s->map_count;
    for (uint32_t i = 0; i < s->map_count; ++i)
      for (uint32_t p = 0; p < s->partition_count; ++p)
        if (s->partitions[p].number == s->maps[i].partition) reader->start_[i] = s->partitions[p].start;
    status = load_metadata_files(media, reader, *s, metadata);
  }
  if (!status) {
    const uint32_t fsd = reader->translate(s->file_set.partition, s->file_set.block);
    status = media->read_bytes(uint64_t{fsd} * kSectorSize, d, 512);
    if (!status && tag_id(d) != tag::file_set) status = werr::bad_format;
  }
  File* root = nullptr;
  if (!status) {
    udf_label(d + 112, 128, s->label);
    udf_label(d + 304, 32, s->label);
    const LongAd icb = long_ad(d + 400);
    root = media->add_file(media->top(), "udf", 3, file_type::directory,
                           uint64_t{reader->translate(icb.partition, icb.block)} * kSectorSize + 1);
    if (!root) status = werr::out_of_memory;
    if (root) {
      root->volume = reader;
      root->owns_volume = true;
      root->fi.writeTime = root->fi.createTime = udf_timestamp(d + 16);
      media->set_default(root, root->fi.createTime, mp_dup(&media->pool(), s->label));
      reader->queue_entry(root, icb);
    }
  }
  if (status && reader) {
    // The metadata files stay listed but no longer refer to the reader.
    for (File* file : metadata)
      if (file) file->volume = nullptr;
    reader->release();
  }
  delete s;
  std::free(d);
  return status;
}

}  // namespace IsoFs
