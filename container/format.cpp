/*
 * Encodes and checks the container's fixed records. Part and media headers share a 16-byte head,
 * written by write_head and checked by check_head: magic at 0, CRC at 4, version at 8, revision at
 * 9, a byte set to 1 at 10 and the type name at 11. read_geometry and table_sizes derive the media
 * size and the table sizes, rejecting any result that would pass 64 bits. Trailer records carry a
 * CRC from byte 8 on. parse_extension gathers patch records into a list whose data points into the
 * parsed area.
 */
#include "container/format.h"

#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "container/crc32.h"
#include "container/le.h"

namespace ciso {

namespace {

constexpr char kPartMagic[4] = {'c', 'i', '%', 'p'};
constexpr char kMediaMagic[4] = {'c', 'i', '%', 'm'};
constexpr char kRecordMagic[4] = {'c', 'i', '%', 'x'};

// The type name: "iso" in any letter case, zero-padded to 5 bytes.
bool type_name_ok(const uint8_t* p) {
  // Or-ing 0x20 folds upper-case ASCII to lower case, so "ISO" and "iSo" match too.
  static const char name[3] = {'i', 's', 'o'};
  for (int i = 0; i < 3; ++i)
    if ((p[i] | 0x20) != name[i]) return false;
  return p[3] == 0 && p[4] == 0;
}

// Magic, CRC over bytes 8 to size - 1, version, revision and type name.
uint32_t check_head(const uint8_t* p, size_t size, const char magic[4]) {
  if (memcmp(p, magic, 4) != 0) return werr::bad_format;
  // The CRC at bytes 4 to 7 covers everything after it, so every builder writes it last.
  if (ciso_le::get32(p + 4) != crc32_of(p + 8, size - 8)) return werr::bad_format;
  if (p[8] == 0 || p[9] > 1 || !type_name_ok(p + 11)) return werr::unknown_revision;
  return werr::ok;
}

void write_head(uint8_t* p, const char magic[4], uint8_t version, uint8_t revision) {
  memcpy(p, magic, 4);
  p[8] = version;
  p[9] = revision;
  p[10] = 1;
  memcpy(p + 11, "iso\0\0", 5);
}

}  // namespace

uint32_t parse_part_header(const uint8_t* p, part_header_t* out) {
  if (const uint32_t err = check_head(p, kPartHeaderSize, kPartMagic)) return err;
  out->version = p[8];
  out->revision = p[9];
  memcpy(out->set_id, p + 16, 16);
  memcpy(out->set_id2, p + 32, 16);
  out->stream_offset = ciso_le::get64(p + 48);
  out->index = ciso_le::get32(p + 56);
  return werr::ok;
}

void build_part_header(const part_header_t& h, uint8_t out[kPartHeaderSize]) {
  // Zeroing first leaves unused bytes, and the CRC field, defined before the CRC is computed.
  memset(out, 0, kPartHeaderSize);
  write_head(out, kPartMagic, h.version, h.revision);
  memcpy(out + 16, h.set_id, 16);
  memcpy(out + 32, h.set_id2, 16);
  ciso_le::put64(out + 48, h.stream_offset);
  ciso_le::put32(out + 56, h.index);
  ciso_le::put32(out + 4, crc32_of(out + 8, kPartHeaderSize - 8));
}

uint32_t check_media_header(const uint8_t* p) { return check_head(p, kMediaHeaderSize, kMediaMagic); }

void seal_media_header(uint8_t p[kMediaHeaderSize]) {
  write_head(p, kMediaMagic, 1, 0);
  ciso_le::put32(p + 4, crc32_of(p + 8, kMediaHeaderSize - 8));
}

uint32_t read_geometry(const uint8_t* header, geometry_t* out) {
  geometry_t g;
  g.hash = header[mh::hash];
  g.crypt = header[mh::crypt];
  g.blocks = ciso_le::get64(header + mh::blocks);
  g.block_size = ciso_le::get32(header + mh::block_size);
  g.last_size = ciso_le::get32(header + mh::last_size);
  g.ext_size = ciso_le::get32(header + mh::ext_size);
  g.compression = header[mh::compression];
  g.lzma_props = header[mh::lzma_props];
  // e.g. 2048 and 65536 pass, while 3000 fails the multiple-of-32 rule.
  if (g.block_size % 32 || g.block_size < kMinBlockSize || g.block_size > kMaxBlockSize) return werr::bad_format;
  // Checked before the other rules, so an all-ones count reports 1305 even when other fields are
  // also wrong.
  if (g.blocks == ~uint64_t(0)) return werr::unknown_revision;
  if (g.last_size < 1 || g.last_size > g.block_size || g.blocks < 1 || g.ext_size % 32) return werr::bad_format;
  // B * (N - 1) + L: B is at most 2^22, so the product overflows exactly when
  // N - 1 exceeds 2^64 / B.
  const uint64_t full = g.blocks - 1;
  // Dividing instead of multiplying finds the overflow without wrapping. With B = 2048, L = 100
  // and N = 3 the size is 2 * 2048 + 100 = 4196.
  if (full > (~uint64_t(0) - g.last_size) / g.block_size) return werr::unknown_revision;
  g.media_size = full * g.block_size + g.last_size;
  *out = g;
  return werr::ok;
}

void write_geometry(const geometry_t& g, uint8_t* header) {
  header[mh::hash] = g.hash;
  header[mh::crypt] = g.crypt;
  ciso_le::put64(header + mh::blocks, g.blocks);
  ciso_le::put32(header + mh::block_size, g.block_size);
  ciso_le::put32(header + mh::last_size, g.last_size);
  ciso_le::put32(header + mh::ext_size, g.ext_size);
  header[mh::compression] = g.compression;
  header[mh::lzma_props] = g.lzma_props;
}

size_t digest_size(uint8_t hash) { return hash == hash_crc32 ? 4 : hash == hash_sha256 ? 32 : 0; }

uint32_t table_sizes(const geometry_t& g, tables_t* out) {
  // The 31 bytes of headroom keep roundup32 of any product up to limit from wrapping.
  const uint64_t limit = ~uint64_t(0) - 31;
  const uint64_t d = digest_size(g.hash);
  tables_t t;
  // With SHA-256 (d = 32) and 1000 blocks, H is 32000. With CRC-32 (d = 4) and 3 blocks, 12 rounds
  // up to 32.
  if (d && g.blocks > limit / d) return werr::unknown_revision;
  t.hash_bytes = roundup32(d * g.blocks);
  // Only compressed containers have a size index. Otherwise index_bytes stays 0.
  if (g.compression != compress_none) {
    if (g.blocks > limit / 4) return werr::unknown_revision;
    t.index_bytes = roundup32(4 * g.blocks);
  }
  // The sum is compared before it is formed, so an overflowing total returns 1305 instead of
  // wrapping.
  if (t.hash_bytes > ~uint64_t(0) - t.index_bytes - g.ext_size) return werr::unknown_revision;
  t.total = t.hash_bytes + t.index_bytes + g.ext_size;
  *out = t;
  return werr::ok;
}

void seal_record(uint8_t* rec, uint32_t size, uint32_t type) {
  memcpy(rec, kRecordMagic, 4);
  ciso_le::put32(rec + 8, size);
  ciso_le::put32(rec + 12, type);
  // size must be at least 8. The CRC goes in after size and type, so it covers both.
  ciso_le::put32(rec + 4, crc32_of(rec + 8, size - 8));
}

void build_locator(uint8_t out[kLocatorSize], const uint8_t set_id[16], uint64_t distance) {
  memset(out, 0, kLocatorSize);
  memcpy(out + 16, set_id, 16);
  ciso_le::put64(out + 32, distance);
  seal_record(out, kLocatorSize, record_locator);
}

bool parse_locator(const uint8_t* p, const uint8_t** set_id, uint64_t* distance) {
  // The size field must be exactly 64, so a record of type 1 with any other size is rejected.
  if (memcmp(p, kRecordMagic, 4) != 0 || ciso_le::get32(p + 8) != kLocatorSize ||
      ciso_le::get32(p + 12) != record_locator || ciso_le::get32(p + 4) != crc32_of(p + 8, kLocatorSize - 8))
    return false;
  *set_id = p + 16;
  *distance = ciso_le::get64(p + 32);
  return true;
}

patch_list_t::~patch_list_t() { free(items); }

bool patch_list_t::add(const patch_t& p) {
  if (count == capacity) {
    // Grows by a quarter plus 3, so capacity runs 0, 3, 6, 10, 15. On failure the old items stay
    // valid.
    const size_t grown = capacity + capacity / 4 + 3;
    auto* bigger = static_cast<patch_t*>(realloc(items, grown * sizeof(patch_t)));
    if (!bigger) return false;
    items = bigger;
    capacity = grown;
  }
  items[count++] = p;
  return true;
}

uint32_t parse_extension(const uint8_t* area, size_t size, patch_list_t* patches) {
  size_t at = 0;
  while (at < size) {
    // Each record's 16-byte head holds the tag at 0 and the data length n at 4; a patch also holds
    // its media start at 8.
    if (size - at < kExtRecordHeader) return werr::bad_format;
    const uint8_t* rec = area + at;
    const uint32_t n = ciso_le::get32(rec + 4);
    // A zero length ends the walk early, so zero padding after the last record is accepted.
    if (n == 0) break;
    // Written as a subtraction, so a huge n cannot wrap the bound.
    if (n > size - at - kExtRecordHeader) return werr::bad_format;
    if (ciso_le::get32(rec) == kTagPatch) {
      const uint64_t start = ciso_le::get64(rec + 8);
      // start + n must fit in 64 bits, because the patch end is stored as that sum.
      if (start > ~uint64_t(0) - n) return werr::bad_format;
      if (!patches->add({start, start + n, rec + kExtRecordHeader})) return werr::out_of_memory;
    }
    // Records start at multiples of 32. A 5-byte patch at 0 spans 16 + 5 = 21 bytes, so the next
    // record starts at 32.
    at = roundup32(at + kExtRecordHeader + n);
  }
  return werr::ok;
}

}  // namespace ciso
