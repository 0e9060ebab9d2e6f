// The container's on-disk records.
//
// A container stores a media image as fixed-size blocks, each optionally
// compressed, encrypted and hashed. The bytes form one data stream that may
// be split over several parts; every part starts with a 96-byte part header
// "ci%p". The data stream holds, front to back, the block data, the block
// hash table, the block size index and the extension area. The last part's
// data ends with the 192-byte media header "ci%m", which may be followed by
// trailer records "ci%x" (a key record, a locator). Integers are
// little-endian; sizes, offsets and region bounds are multiples of 32.
#pragma once
#include <cstddef>
#include <cstdint>

namespace ciso {

constexpr size_t kPartHeaderSize = 96;
constexpr size_t kMediaHeaderSize = 192;
constexpr size_t kRecordHeaderSize = 16;
constexpr size_t kLocatorSize = 64;
constexpr size_t kKeyRecordSize = 96;
constexpr uint32_t kMinBlockSize = 2048;
constexpr uint32_t kMaxBlockSize = 4u << 20;
constexpr uint8_t kLzmaProperties = 0x5D;  // lc 3, lp 0, pb 2

enum hash_method : uint8_t { hash_none = 0, hash_crc32 = 1, hash_sha256 = 2 };
enum crypt_method : uint8_t { crypt_none = 0, crypt_xex_aes128 = 1 };
enum compression_method : uint8_t { compress_none = 0, compress_deflate = 1, compress_lzma = 3 };
enum record_type : uint32_t { record_locator = 1, record_key = 2 };

// Media header field offsets.
namespace mh {
constexpr size_t set_id = 16, hash = 32, crypt = 33, blocks = 64, block_size = 72, last_size = 76,
                 ext_size = 80, compression = 84, lzma_props = 85, digest = 128;
constexpr size_t secret_begin = 64, secret_end = 128;  // encrypted when the container is
}  // namespace mh

inline uint64_t roundup32(uint64_t v) { return (v + 31) & ~uint64_t(31); }
inline uint64_t rounddown32(uint64_t v) { return v & ~uint64_t(31); }

struct part_header_t {
  uint8_t version = 1;
  uint8_t revision = 0;
  uint8_t set_id[16] = {};
  uint8_t set_id2[16] = {};
  uint64_t stream_offset = 0;
  uint32_t index = 0;
};

// Checks a 96-byte part header: magic and CRC (11); version 0, revision
// above 1 or a type name other than "iso" (1305).
uint32_t parse_part_header(const uint8_t* p, part_header_t* out);
void build_part_header(const part_header_t& h, uint8_t out[kPartHeaderSize]);

// Checks the common head of a 192-byte media header as stored: magic and
// CRC (11), version, revision and type name (1305).
uint32_t check_media_header(const uint8_t* p);
// Fills in magic, version, revision, type name and the CRC over bytes 8 on
// (call last, once every other field is final).
void seal_media_header(uint8_t p[kMediaHeaderSize]);

struct geometry_t {
  uint64_t blocks = 0;
  uint32_t block_size = 0;
  uint32_t last_size = 0;
  uint32_t ext_size = 0;
  uint8_t hash = 0, crypt = 0, compression = 0, lzma_props = 0;
  uint64_t media_size = 0;
};
// Reads and checks the geometry of a (decrypted) media header: 11 for a block
// size, last-block size, block count or extension size out of the rules,
// 1305 for an all-ones block count.
uint32_t read_geometry(const uint8_t* header, geometry_t* out);
void write_geometry(const geometry_t& g, uint8_t* header);

// Digest size of a hash method: 0, 4 or 32 (0 also for unknown methods).
size_t digest_size(uint8_t hash);

// The table sizes that follow the block data: the hash table H (digest size
// times blocks) and the size index I (4 bytes per block, only with
// compression), each padded to 32, and their sum with the extension area.
// 1305 when any of them overflows 64 bits.
struct tables_t {
  uint64_t hash_bytes = 0, index_bytes = 0, total = 0;
};
uint32_t table_sizes(const geometry_t& g, tables_t* out);

// Trailer record "ci%x": magic, CRC of bytes 8 on, size, type.
void seal_record(uint8_t* rec, uint32_t size, uint32_t type);
// The 64-byte locator that points back to the end of the media header.
void build_locator(uint8_t out[kLocatorSize], const uint8_t set_id[16], uint64_t distance);
// True for a valid locator (magic, size 64, CRC, type 1); fills the set
// identifier's position and the distance.
bool parse_locator(const uint8_t* p, const uint8_t** set_id, uint64_t* distance);

// A "ptch" record of the extension area: media offset and data.
struct patch_t {
  uint64_t start = 0, end = 0;
  const uint8_t* data = nullptr;
};
constexpr size_t kExtRecordHeader = 16;
constexpr uint32_t kTagPatch = 0x68637470;  // "ptch"
// The patch list; its data points into the extension area it was parsed from.
struct patch_list_t {
  patch_t* items = nullptr;
  size_t count = 0, capacity = 0;
  patch_list_t() = default;
  ~patch_list_t();
  patch_list_t(const patch_list_t&) = delete;
  patch_list_t& operator=(const patch_list_t&) = delete;
  bool add(const patch_t& p);  // false when the list cannot grow
};
// Walks the extension area; 11 for a record crossing its end or a patch whose
// media range overflows, 14 when the list cannot grow.
uint32_t parse_extension(const uint8_t* area, size_t size, patch_list_t* patches);

}  // namespace ciso
