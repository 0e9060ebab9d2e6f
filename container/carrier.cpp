#include "container/carrier.h"

#include <cstring>

#include "base/errors.h"
#include "container/format.h"
#include "container/le.h"

namespace {

using ciso_le::get16;
using ciso_le::get32;

constexpr uint64_t kMax32 = 0xFFFFFFFFu;
constexpr uint64_t kCabinetHeader = 192;

bool pow2_in(uint32_t v, uint32_t lo, uint32_t hi) { return v >= lo && v <= hi && (v & (v - 1)) == 0; }
uint64_t roundup8(uint64_t v) { return (v + 7) & ~uint64_t(7); }

// The executable image test on the first len bytes of a file.
bool pe_headers(const uint8_t* p, uint64_t len, ciso_pe_layout_t* out) {
  if (len < 64 || p[0] != 'M' || p[1] != 'Z') return false;
  const uint64_t nt = get32(p + 60);
  if (nt % 4 || nt + 24 > len || memcmp(p + nt, "PE\0\0", 4) != 0) return false;
  const uint32_t sections = get16(p + nt + 6);
  const uint32_t opt_size = get16(p + nt + 20);
  const uint64_t opt = nt + 24;
  if (sections == 0 || opt_size % 4 || opt_size < 224 || opt + 2 > len) return false;
  const uint16_t magic = get16(p + opt);
  if (magic != 0x10B && !(magic == 0x20B && opt_size >= 240)) return false;
  const uint64_t dirs = opt + (magic == 0x20B ? 112 : 96);
  if (opt + opt_size > len || get32(p + dirs - 4) < 16) return false;
  if (!pow2_in(get32(p + opt + 32), 4, 16384) || !pow2_in(get32(p + opt + 36), 4, 16384)) return false;
  const uint64_t table = opt + opt_size;
  if (table + uint64_t(sections) * 40 > len) return false;
  uint64_t end = 0;
  for (uint32_t i = 0; i < sections; ++i) {
    const uint8_t* s = p + table + 40 * i;
    const uint64_t va = get32(s + 12), raw_size = get32(s + 16), raw_ptr = get32(s + 20);
    if (raw_ptr + raw_size > kMax32 || va + raw_size > kMax32) return false;
    if (raw_ptr + raw_size > end) end = raw_ptr + raw_size;
  }
  out->section_end = end;
  out->cert_dir_field = uint32_t(dirs + 4 * 8);
  out->cert_start = get32(p + dirs + 32);
  out->cert_size = get32(p + dirs + 36);
  return true;
}

// Walks the certificate entries. The first entry starts the table; every
// entry with a non-zero revision and type moves the after-certificate region
// behind the entry that follows it (8 bytes past its start).
uint32_t walk_certificates(CisoSource* src, uint64_t start, uint64_t size, ciso_carrier_t* c) {
  const uint64_t end = start + size;
  if (start % 4 || end % 4 || end > kMax32 - 1) return werr::ok;
  uint64_t at = start;
  bool any = false;
  while (end - at >= 8) {
    uint8_t entry[8];
    size_t done = 0;
    if (const uint32_t err = src->read_at(at, entry, 8, &done)) return err;
    const uint64_t length = get32(entry);
    // An entry shorter than its own header would not move the walk on.
    if (done < 8 || length < 8 || length > end - at) break;
    any = true;
    const uint64_t next = roundup8(at + length);
    if (get16(entry + 4) && get16(entry + 6)) {
      c->has_after = true;
      c->after_start = ciso::roundup32(next + 8);
    }
    if (next >= end) break;
    at = next;
  }
  if (any) {
    c->signed_area = true;
    c->region_end = ciso::rounddown32(start);
  }
  return werr::ok;
}

// The cabinet wrapper test: "MSCF", "cabstub1" at 176, the end field at 44
// (0 or at least 192) and the after-region field at 184 (or, when that is 0,
// the signature length at 48 past the end field, plus 32).
bool cabinet(const uint8_t* p, uint64_t len, uint64_t file_size, ciso_carrier_t* c) {
  if (len < kCabinetHeader || memcmp(p, "MSCF", 4) != 0 || memcmp(p + 176, "cabstub1", 8) != 0) return false;
  const uint64_t end = get32(p + 44);
  if (end != 0 && end < kCabinetHeader) return false;
  uint64_t after = get32(p + 184);
  if (after == 0 && end != 0) after = uint64_t(get32(p + 48)) + end + 32;
  if (end == 0 ? after != 0 : after < end) return false;
  c->kind = ciso_carrier_kind::cabinet;
  c->region_start = kCabinetHeader;
  c->region_end = end ? ciso::rounddown32(end) : file_size;
  if (end) {
    c->signed_area = true;
    c->has_after = true;
    c->after_start = ciso::roundup32(after);
  }
  return true;
}

}  // namespace

bool ciso_pe_layout(const uint8_t* image, uint64_t len, ciso_pe_layout_t* out) {
  *out = {};
  return pe_headers(image, len, out);
}

uint32_t ciso_find_carrier(const uint8_t* prefix, uint64_t len, CisoSource* src, uint64_t file_size,
                           ciso_carrier_t* out) {
  *out = {};
  out->region_end = file_size;
  ciso_pe_layout_t pe;
  if (pe_headers(prefix, len, &pe)) {
    out->kind = ciso_carrier_kind::executable;
    out->region_start = ciso::roundup32(pe.section_end);
    return walk_certificates(src, pe.cert_start, pe.cert_size, out);
  }
  cabinet(prefix, len, file_size, out);
  return werr::ok;
}
