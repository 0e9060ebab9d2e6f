// Loading a UDF volume: anchor, descriptor sequences, partition maps,
// metadata files, file set and root.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "isofs/udf_reader.h"
#include "isofs/udf_text.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

using namespace udf;

namespace {

// Partition number and starting sector, taken from a partition descriptor.
struct PartitionDesc {
  uint16_t number;
  uint32_t start;
};

// The partition number a map refers to; metadata maps also carry the block of their metadata file.
struct Map {
  uint16_t partition;
  bool metadata;
  uint32_t metadata_location;
};

// Collects the sequence scan's results. Each later label call writes the same buffer.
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
  // Candidates are sector 256, the last sector and the sector 256 before it: n = 1000 gives 256,
  // 999 and 743. Below 257 sectors, only the first two are tried. A return of 0 means no anchor
  // was found.
  uint32_t candidates[3] = {256, n ? n - 1 : 0, n >= 257 ? n - 257 : 0};
  const int count = n >= 257 ? 3 : n ? 2 : 1;
  for (int i = 0; i < count; ++i)
    if (!media->read_bytes(uint64_t{candidates[i]} * kSectorSize, sector, 512) && tag_id(sector) == tag::anchor)
      return candidates[i];
  return 0;
}

void take_maps(Scan* s, const uint8_t* d) {
  // The map table starts at byte 440. Its length is at 264 and its map count at 268; the first
  // malformed or unknown map ends the scan, and the maps before it are kept.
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
  // Following pointer descriptors is bounded by kMaxPointers, so a cycle cannot loop forever.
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
        // Maps and the file set are taken only if the map table ends within the first 512 bytes
        // and the block size equals the sector size; the label is kept in any case.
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

// Adds one udf_metadata_N entry under the top directory for each metadata map, indexed by map
// number. Its queued read fills the entry's extents. start[j] is then repointed at the file's
// first sector, which changes what later translations through map j give.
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
    if (files[j]) reader->start[j] = files[j]->first.start;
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
    // From the anchor: main sequence length at byte 16, location at byte 20. Without an anchor
    // nothing is scanned and no maps exist.
    if (find_anchor(media, d)) scan_sequence(media, d, le32(d + 20), le32(d + 16), s);
    reader->map_count = s->map_count;
    // Each map takes the start of the partition with its number; when numbers repeat, the last
    // match wins.
    for (uint32_t i = 0; i < s->map_count; ++i)
      for (uint32_t p = 0; p < s->partition_count; ++p)
        if (s->partitions[p].number == s->maps[i].partition) reader->start[i] = s->partitions[p].start;
    status = load_metadata_files(media, reader, *s, metadata);
  }
  if (!status) {
    // The file set descriptor is found by translating the logical descriptor's long_ad, and only
    // its first 512 bytes are read.
    const uint32_t fsd = reader->translate(s->file_set.partition, s->file_set.block);
    status = media->read_bytes(uint64_t{fsd} * kSectorSize, d, 512);
    if (!status && tag_id(d) != tag::file_set) status = werr::bad_format;
  }
  File* root = nullptr;
  if (!status) {
    udf_label(d + 112, 128, s->label);
    udf_label(d + 304, 32, s->label);
    const LongAd icb = long_ad(d + 400);
    // Like other entries, the root's id is its byte position on the medium plus one. Its contents
    // are read when the caller next runs the queue.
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
  // On failure the root was never made, and the reader is released here.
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
