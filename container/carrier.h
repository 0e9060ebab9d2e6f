// Where a part lies inside its file: a bare container file, the payload
// region of an executable (after its section data, before its certificate
// table), the region after the certificate table, or a cabinet wrapper's
// header reserve.
#pragma once
#include <cstdint>

#include "container/source.h"

enum class ciso_carrier_kind : uint8_t { bare, executable, cabinet };

struct ciso_carrier_t {
  ciso_carrier_kind kind = ciso_carrier_kind::bare;
  uint64_t region_start = 0, region_end = 0;  // the payload region
  // An executable with a certificate table, or a cabinet wrapper with an end
  // field: the payload region is the signed area.
  bool signed_area = false;
  bool has_after = false;
  uint64_t after_start = 0;  // the after-certificate region runs to the end
};

// How much of a file identification reads first.
constexpr uint32_t kCisoIdentifyPrefix = 64 * 1024;

// Classifies a file of file_size bytes whose first bytes are prefix[0..len).
// Certificate entries beyond the prefix are read from src. Errors of src only;
// a file that is neither an executable nor a cabinet wrapper is bare.
uint32_t ciso_find_carrier(const uint8_t* prefix, uint64_t len, CisoSource* src, uint64_t file_size,
                           ciso_carrier_t* out);

// The executable layout a writer needs to put a container behind an image.
struct ciso_pe_layout_t {
  uint64_t section_end = 0;     // end of section data
  uint32_t cert_dir_field = 0;  // file offset of data directory 4
  uint64_t cert_start = 0, cert_size = 0;  // 0, 0 without a certificate table
};
// False when the image is not an executable image by the same test.
bool ciso_pe_layout(const uint8_t* image, uint64_t len, ciso_pe_layout_t* out);
