// ISO 9660 volumes. A directory is a run of variable-length records, never
// crossing a sector boundary in a well-formed image (the rest of the sector
// is zero padding). Each record gives one extent of a file; a file larger
// than one extent is recorded as consecutive records with the same
// identifier. Two reserved file-flag bits have private uses here: 0x20 marks
// a symbolic link whose data is its target, and a clear 0x40 sets fileFlags
// bit 0x08. A file's extended attribute record and a link's target are read
// later, in disk order, by the medium's pending work queue.
#include "isofs/mbn_volume.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "isofs/iso_names.h"
#include "isofs/iso_time.h"
#include "isofs/media.h"
#include "isofs/sector_stream.h"

namespace IsoFs {

namespace {

uint32_t be32(const uint8_t* p) { return uint32_t(p[0]) << 24 | uint32_t(p[1]) << 16 | uint32_t(p[2]) << 8 | p[3]; }
uint32_t sectors_for(uint32_t bytes) { return uint32_t((uint64_t{bytes} + kSectorSize - 1) / kSectorSize); }

// Directory record layout.
constexpr size_t kRecordFixed = 33;
constexpr size_t kRecEaLength = 1, kRecExtent = 6, kRecDataLength = 14, kRecDate = 18, kRecFlags = 25,
                 kRecUnitSize = 26, kRecGap = 27, kRecIdLength = 32;
constexpr uint8_t kFlagDirectory = 0x02, kFlagSymlink = 0x20, kFlagPlain = 0x40;
constexpr uint8_t kNotPlainFileFlags = 0x08;

// Volume descriptor layout.
constexpr size_t kVdLabel = 40, kVdEscapes = 88, kVdRoot = 156, kVdCreated = 813, kVdModified = 830;

// Extended attribute record: the part read, and where its dates are.
constexpr size_t kEaReadSize = 250, kEaCreated = 10, kEaModified = 27;
constexpr uint32_t kMaxLinkBytes = 2048;

class MbnVolume final : public Volume {
 public:
  MbnVolume(Media* media, DescriptorKind kind, NameEncoding encoding)
      : Volume(media, kSectorSize), kind_(kind), encoding_(encoding) {}

  void release() override { delete this; }
  void expand(ExpandWorkState* item, uint8_t* buffer, uint32_t buffer_size) override;
  uint32_t list(File* dir, bool* run_now) override;

 private:
  uint32_t list_records(File* dir, SectorStream* stream);
  File* add_entry(File* dir, const uint8_t* rec, uint64_t position);

  DescriptorKind kind_;
  NameEncoding encoding_;
};

void MbnVolume::expand(ExpandWorkState* item, uint8_t* buffer, uint32_t buffer_size) {
  File* file = item->file;
  if (file->fi.fileType == file_type::symlink) {
    uint64_t n = file->fi.fileSize < kMaxLinkBytes ? file->fi.fileSize : kMaxLinkBytes;
    if (n > buffer_size) n = buffer_size;
    file->fi.fileSize = 0;
    if (media_->read_bytes(item->offset, buffer, size_t(n)) == werr::ok)
      file->fi.linkData = mp_dup(&media_->pool(), reinterpret_cast<const char*>(buffer), size_t(n));
  } else if (media_->read_bytes(item->offset, buffer, kEaReadSize) == werr::ok) {
    file->fi.createTime = ticks_from_date17(buffer + kEaCreated);
    file->fi.writeTime = ticks_from_date17(buffer + kEaModified);
  }
  delete item;
}

uint32_t MbnVolume::list(File* dir, bool* run_now) {
  *run_now = false;
  uint8_t* sector = static_cast<uint8_t*>(std::malloc(kSectorSize));
  if (!sector) return werr::out_of_memory;
  SectorStream stream(media_, dir, sector);
  const uint32_t status = list_records(dir, &stream);
  std::free(sector);
  return status;
}

uint32_t MbnVolume::list_records(File* dir, SectorStream* stream) {
  uint8_t rec[256];
  File* previous = nullptr;  // made from the previous named record
  uint8_t previous_id[256];
  size_t previous_len = 0;
  for (;;) {
    uint64_t position = 0;
    if (uint32_t status = stream->read(rec, 1, &position)) return status;
    if (rec[0] == 0) {
      if (uint32_t status = stream->align(kSectorSize)) return status;
      continue;
    }
    if (rec[0] <= kRecordFixed) return werr::bad_format;
    if (uint32_t status = stream->read(rec + 1, rec[0] - 1u)) return status;
    const size_t id_len = rec[kRecIdLength];
    if (id_len + kRecordFixed > rec[0]) return werr::bad_format;
    const uint8_t* id = rec + kRecordFixed;
    if (id_len == 0 || (id_len == 1 && id[0] <= 1)) continue;

    const uint32_t data_length = be32(rec + kRecDataLength);
    if (previous && id_len == previous_len && std::memcmp(id, previous_id, id_len) == 0) {
      if (!previous->append_extent(be32(rec + kRecExtent), sectors_for(data_length))) return werr::out_of_memory;
      previous->fi.fileSize += data_length;
      continue;
    }
    std::memcpy(previous_id, id, id_len);
    previous_len = id_len;
    previous = add_entry(dir, rec, position);
  }
}

// Makes the file one named record describes; null when memory runs out.
File* MbnVolume::add_entry(File* dir, const uint8_t* rec, uint64_t position) {
  char name[kMaxNameBytes + 1];
  size_t len = decode_identifier(encoding_, rec + kRecordFixed, rec[kRecIdLength], name);
  const uint8_t flags = rec[kRecFlags];
  if (kind_ != DescriptorKind::enhanced && !(flags & kFlagDirectory)) len = strip_version(name, len);
  const uint8_t type = flags & kFlagDirectory ? file_type::directory
                       : flags & kFlagSymlink ? file_type::symlink
                                              : file_type::regular;
  File* file = media_->add_file(dir, name, len, type, position + 1);
  if (!file) return nullptr;
  file->fi.fileFlags = flags & kFlagPlain ? 0 : kNotPlainFileFlags;
  file->fi.writeTime = ticks_from_date7(rec + kRecDate);
  // An interleaved file is not read: it keeps size 0 and no data.
  if (rec[kRecUnitSize] || rec[kRecGap]) return file;

  const uint32_t extent = be32(rec + kRecExtent);
  const uint32_t data_length = be32(rec + kRecDataLength);
  const uint8_t ea_blocks = rec[kRecEaLength];
  // A link's target and an extended attribute record both sit at the extent
  // start; a link with such a record gets neither read.
  if ((type == file_type::symlink) != (ea_blocks != 0)) {
    if (ExpandWorkState* item = new (std::nothrow) ExpandWorkState(file))
      media_->queue(item, uint64_t{extent} * kSectorSize);
  }
  file->fi.fileSize = data_length;
  file->first.start = extent + ea_blocks;
  file->first.count = sectors_for(data_length);
  return file;
}

}  // namespace

uint32_t load_mbn_volume(Media* media, const char* name, const uint8_t* d, uint64_t offset, DescriptorKind kind) {
  NameEncoding encoding = kind == DescriptorKind::enhanced ? NameEncoding::utf8 : NameEncoding::ansi;
  if (kind != DescriptorKind::primary && d[kVdEscapes] != 0) {
    const uint8_t chosen = encoding_from_escapes(d + kVdEscapes);
    if (!chosen) return werr::ok;
    encoding = NameEncoding(chosen);
  }
  MbnVolume* reader = new (std::nothrow) MbnVolume(media, kind, encoding);
  if (!reader) return werr::out_of_memory;
  File* root = media->add_file(media->top(), name, str_len(name), file_type::directory, offset);
  if (!root) {
    reader->release();
    return werr::out_of_memory;
  }
  const uint8_t* rec = d + kVdRoot;
  root->volume = reader;
  root->owns_volume = true;
  root->fi.writeTime = ticks_from_date17(d + kVdModified);
  root->fi.createTime = ticks_from_date17(d + kVdCreated);
  root->first.start = be32(rec + kRecExtent) + rec[kRecEaLength];
  root->fi.fileSize = be32(rec + kRecDataLength);
  root->first.count = sectors_for(be32(rec + kRecDataLength));

  char label[kLabelBytes];
  decode_label(encoding, d + kVdLabel, label);
  media->set_default(root, root->fi.createTime, mp_dup(&media->pool(), label));
  return werr::ok;
}

}  // namespace IsoFs
