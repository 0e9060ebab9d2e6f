// Loading a medium: the top directory with the raw image, then the volume
// descriptors from sector 16 on. Every descriptor the scan recognises takes
// the next "volumeNN" number, whether or not a volume comes of it; skipped
// kinds (boot record, terminator, the extended-area markers) give theirs
// back. The volume loaded last is the default root: a Joliet or enhanced
// descriptor after the primary one wins over it.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "isofs/media.h"
#include "isofs/mbn_volume.h"
#include "isofs/udf_volume.h"

namespace IsoFs {

namespace {
constexpr uint32_t kFirstDescriptor = 16;
constexpr uint32_t kDescriptorEnd = 66;

enum class Kind { unrecognised, skipped, udf, primary, supplementary, enhanced };

Kind classify(const uint8_t* d) {
  struct Row {
    uint8_t type;
    const char* id;
    uint8_t version;
    Kind kind;
  };
  static const Row kRows[] = {
      {1, "CD001", 1, Kind::primary},   {2, "CD001", 1, Kind::supplementary}, {2, "CD001", 2, Kind::enhanced},
      {0, "NSR02", 1, Kind::udf},       {0, "NSR03", 1, Kind::udf},           {0, "CD001", 1, Kind::skipped},
      {3, "CD001", 1, Kind::skipped},   {255, "CD001", 1, Kind::skipped},     {0, "BEA01", 1, Kind::skipped},
      {0, "BOOT2", 1, Kind::skipped},   {0, "CDW02", 2, Kind::skipped},
  };
  for (const Row& row : kRows)
    if (d[0] == row.type && std::memcmp(d + 1, row.id, 5) == 0 && d[6] == row.version) return row.kind;
  return Kind::unrecognised;
}

DescriptorKind descriptor_kind(Kind kind) {
  return kind == Kind::primary         ? DescriptorKind::primary
         : kind == Kind::supplementary ? DescriptorKind::supplementary
                                       : DescriptorKind::enhanced;
}

// Returns the first error found; *udf tells whether a UDF volume is present.
uint32_t scan_descriptors(Media* media, uint8_t* sector, bool* udf) {
  uint32_t counter = 0;
  for (uint32_t s = kFirstDescriptor; s < kDescriptorEnd; ++s) {
    const uint64_t offset = uint64_t{s} * kSectorSize;
    if (uint32_t status = media->read_bytes(offset, sector, kSectorSize)) return status;
    const Kind kind = classify(sector);
    if (kind == Kind::unrecognised) return counter == 0 ? werr::bad_format : werr::ok;
    if (kind == Kind::skipped) continue;
    ++counter;
    if (kind == Kind::udf) {
      *udf = true;
    } else {
      char name[16];
      std::snprintf(name, sizeof name, "%s%02u", "volume", counter);
      if (uint32_t status = load_mbn_volume(media, name, sector, offset, descriptor_kind(kind))) return status;
    }
  }
  return werr::ok;
}

uint32_t load(Media* media) {
  File* top = media->add_file(nullptr, ".$media", 7, file_type::directory, 1);
  if (!top) return werr::out_of_memory;
  File* image = media->add_file(top, "image.iso", 9, file_type::regular, 2);
  if (!image) return werr::out_of_memory;
  image->first.count = media->sector_count();
  image->fi.fileSize = media->info()->capacity;

  uint8_t* sector = static_cast<uint8_t*>(std::malloc(kSectorSize));
  if (!sector) return werr::out_of_memory;
  bool udf = false;
  uint32_t status = scan_descriptors(media, sector, &udf);
  std::free(sector);
  if (udf) {
    const uint32_t udf_status = load_udf_volume(media);
    media->run_queue();
    if (!status) status = udf_status;
  }
  if (media->has_default_root()) return werr::ok;
  return status ? status : werr::bad_format;
}
}  // namespace

}  // namespace IsoFs

uint32_t load_file_set(ZrlesVolume** out, ZrlesMedia** source) {
  *out = nullptr;
  IsoFs::Media* media = IsoFs::Media::create(*source);
  if (!media) return werr::out_of_memory;
  const uint32_t status = IsoFs::load(media);
  if (status) {
    media->give_back_source();
    media->release();
    return status;
  }
  *source = nullptr;
  *out = media;
  return werr::ok;
}
