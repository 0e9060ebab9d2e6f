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
#include "isofs/udf_reader.h"

#include <cstdlib>
#include <new>

#include "base/errors.h"
#include "isofs/sector_stream.h"
#include "isofs/udf_text.h"

namespace IsoFs {

using namespace udf;

bool UdfVolume::queue_entry(File* file, const LongAd& icb) {
  UdfExpandWorkState* w = new (std::nothrow) UdfExpandWorkState(file);
  if (!w) return false;
  w->length = icb.length;
  w->partition = icb.partition;
  w->sector = translate(icb.partition, icb.block);
  media_->queue(w, uint64_t{w->sector} * kSectorSize);
  return true;
}

// Allocation descriptors of the item's type; true when they ask for a
// continuation (the item then points at the next allocation extent).
bool UdfVolume::take_allocation(UdfExpandWorkState* w, const uint8_t* area, uint32_t len, uint32_t entry_sector,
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
    const uint32_t sector = kind == 0 ? translate(partition, block) : 0;
    if (file->first.count == 0) {
      file->first.start = sector;
      file->first.count = sectors_for(length);
      file->fi.fileSize = length;
    } else if (file->append_extent(sector, sectors_for(length))) {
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

void UdfVolume::take_entry(UdfExpandWorkState* w, const uint8_t* d, uint32_t entry_sector, bool* continuation) {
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
      if (UdfExpandWorkState* ea = new (std::nothrow) UdfExpandWorkState(file)) {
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
  UdfExpandWorkState* w = static_cast<UdfExpandWorkState*>(item);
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

}  // namespace IsoFs
