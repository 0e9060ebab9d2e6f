// What `satchel inspect` finds in a container's files without trusting
// them: each file's carrier and part header, the media header at the end of
// the last part, its geometry (decrypted with the password when it is
// encrypted) and the patches of the extension area. The reader's own open
// is what decides whether the container is sound; this scan only describes.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "container/carrier.h"
#include "container/format.h"
#include "container/source.h"

struct scanned_part_t {
  std::string path;
  uint64_t file_size = 0;
  ciso_carrier_t carrier;
  uint32_t status = 0;  // of reading and checking the part header
  ciso::part_header_t header;
  bool same_set = false;  // carries the first file's set identifiers
};

struct scanned_patch_t {
  uint64_t start = 0, length = 0;
};

struct scanned_media_t {
  bool found = false;
  size_t part = 0;  // which scanned part holds the media header
  uint64_t header_start = 0;
  uint64_t stream_size = 0;
  uint8_t header[ciso::kMediaHeaderSize] = {};  // bytes 64 to 127 decrypted when they could be
  bool geometry_known = false;  // false: encrypted and no right password
  uint32_t geometry_status = 0;
  ciso::geometry_t geometry;
  ciso::tables_t tables;
  uint32_t patch_status = 0;
  std::vector<scanned_patch_t> patches;
};

// Every file is read through files.
// Reads the carrier and part header of one file.
void scan_part(CisoFiles* files, const char* path, scanned_part_t* out);
// The file at path (absolute) and its sibling part files; the first entry
// is the file itself, the siblings follow in part order. Errors: those of
// listing the siblings.
uint32_t scan_parts(CisoFiles* files, const char* path, std::vector<scanned_part_t>* out);
// Finds the media header in the last part of the first file's set and
// describes it; password may be empty.
void scan_media(CisoFiles* files, const std::vector<scanned_part_t>& parts, const std::string& password,
                scanned_media_t* out);
