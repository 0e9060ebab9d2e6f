// The writer's pipeline: media bytes fill a batch of blocks; a full batch is
// compressed in parallel, then, block by block in order, hashed (stored
// bytes, before encryption), encrypted at its stream offset and appended to
// the current part. finish() pads the last block with zeros, then writes the
// tables, the media header and the trailer into the last part.
#include "container/writer.h"

#include <cstring>
#include <new>
#include <thread>

#include "base/errors.h"
#include "container/block_compress.h"
#include "container/crypt.h"
#include "container/hasher.h"
#include "container/le.h"

namespace {
constexpr uint64_t kMinPartSize = 1024;  // room for a header, some data, the media header and trailer
constexpr size_t kBlocksPerThread = 2;   // a batch keeps every thread busy twice
}  // namespace

// State shared by every writer call, owned by the CisoWriter and freed with it.
struct CisoWriter::state_t {
  CisoWriterSettings set;
  CisoOutput* out = nullptr;
  unsigned threads = 1;
  size_t batch_blocks = 1;
  uint8_t* in = nullptr;   // batch_blocks * B media bytes
  uint8_t* packed = nullptr;  // their compressed forms
  uint32_t* sizes = nullptr;
  size_t fill = 0;  // media bytes in the batch
  CisoHasher* hasher = nullptr;
  CisoCrypt* crypt = nullptr;
  uint8_t key_record[ciso::kKeyRecordSize] = {};
  ciso_bytes_t hash_table, size_index, ext;
  uint64_t blocks = 0, media_bytes = 0;
  uint32_t part = 0;
  uint64_t part_used = 0, stream_pos = 0;
  uint32_t error = 0;  // the first failure, returned by every later call

  ~state_t() {
    free(in);
    free(packed);
    free(sizes);
    if (hasher) hasher->release();
    if (crypt) crypt->release();
  }

  // Each part header records stream_pos at the moment the part begins. The reader's check_stream
  // requires exactly this, each part starting where the earlier data ended. part_used counts the
  // header.
  uint32_t begin_part(uint32_t index) {
    ciso::part_header_t h;
    memcpy(h.set_id, set.set_id, 16);
    memcpy(h.set_id2, set.set_id2, 16);
    h.stream_offset = stream_pos;
    h.index = index;
    uint8_t raw[ciso::kPartHeaderSize];
    ciso::build_part_header(h, raw);
    part = index;
    part_used = sizeof raw;
    if (const uint32_t err = out->begin_part(index)) return err;
    return out->write(raw, sizeof raw);
  }

  // Data stream bytes, split over parts of the chosen size.
  uint32_t emit(const uint8_t* p, size_t len) {
    // Example: with part_size 1024, part_used 1000 and 100 bytes to write, 24 bytes fill this
    // part, a new part begins, and the other 76 follow its header.
    while (len) {
      if (set.part_size && part_used == set.part_size)
        if (const uint32_t err = begin_part(part + 1)) return err;
      const uint64_t room = set.part_size ? set.part_size - part_used : len;
      const size_t n = len < room ? len : size_t(room);
      if (const uint32_t err = out->write(p, n)) return err;
      part_used += n, stream_pos += n, p += n, len -= n;
    }
    return werr::ok;
  }

  // Hashes, encrypts and writes one stored block or table.
  uint32_t emit_stored(uint8_t* p, size_t len, bool hash_it) {
    if (hash_it && hasher) hasher->update(p, len);
    // The stream position is the encryption offset, the same one the reader passes to decrypt for
    // these bytes.
    if (crypt) crypt->encrypt(stream_pos, p, len);
    return emit(p, len);
  }

  // A block whose compressed size equals b is stored raw from the input. The digest covers the
  // stored bytes; an empty block keeps an all-zero digest. hash_it is false because the hasher is
  // reset per block and only the tables feed the container digest.
  uint32_t flush(size_t count) {
    const uint32_t b = set.block_size;
    if (const uint32_t err = ciso_compress_blocks(set.compression, in, b, count, packed, sizes, threads)) return err;
    const size_t d = ciso::digest_size(set.hash);
    for (size_t k = 0; k < count; ++k) {
      uint8_t* stored = sizes[k] == b ? in + k * b : packed + k * b;
      uint8_t digest[32] = {};
      if (hasher && sizes[k]) {
        hasher->reset();
        hasher->update(stored, sizes[k]);
        hasher->finish(digest);
      }
      uint8_t size_le[4];
      ciso_le::put32(size_le, sizes[k]);
      // The size index is kept only when compressing, matching the reader, which builds offsets
      // only when an index exists.
      if (!hash_table.append(digest, d) || (set.compression && !size_index.append(size_le, 4))) return werr::out_of_memory;
      if (const uint32_t err = emit_stored(stored, sizes[k], false)) return err;
    }
    blocks += count;
    fill = 0;
    return werr::ok;
  }

  // Each table is padded to a multiple of 32 bytes. The hasher takes the hash table, the index and
  // the extension area in the same order that read_tables checks them, and build_media_header
  // finishes it.
  uint32_t write_tables() {
    if (!hash_table.append(nullptr, size_t(ciso::roundup32(hash_table.size) - hash_table.size)) ||
        !size_index.append(nullptr, size_t(ciso::roundup32(size_index.size) - size_index.size)))
      return werr::out_of_memory;
    if (hasher) hasher->reset();
    uint32_t err = emit_stored(hash_table.data, hash_table.size, true);
    if (!err) err = emit_stored(size_index.data, size_index.size, true);
    if (!err) err = emit_stored(ext.data, ext.size, true);
    return err;
  }

  void build_media_header(uint8_t* mh) {
    memset(mh, 0, ciso::kMediaHeaderSize);
    memcpy(mh + ciso::mh::set_id, set.set_id, 16);
    ciso::geometry_t g;
    g.blocks = blocks;
    g.block_size = set.block_size;
    // Example: 10000 media bytes in 4096-byte blocks make 3 blocks, and the last one holds 10000 -
    // 8192 = 1808 bytes.
    g.last_size = uint32_t(media_bytes - (blocks - 1) * set.block_size);
    g.ext_size = uint32_t(ext.size);
    g.hash = set.hash;
    g.crypt = crypt ? ciso::crypt_xex_aes128 : ciso::crypt_none;
    g.compression = set.compression;
    g.lzma_props = set.compression == ciso::compress_lzma ? ciso::kLzmaProperties : 0;
    ciso::write_geometry(g, mh);
    // The header is sealed a second time after its secret range has been encrypted.
    ciso::seal_media_header(mh);  // the fixed fields first: the digest covers them
    if (hasher) {
      hasher->update(mh + 8, ciso::mh::secret_end - 8);
      hasher->finish(mh + ciso::mh::digest);
    }
    // The secret range is encrypted at stream_pos + secret_begin, the same position that unlock
    // decrypts at (stream_size_ + secret_begin).
    if (crypt)
      crypt->encrypt(stream_pos + ciso::mh::secret_begin, mh + ciso::mh::secret_begin,
                     ciso::mh::secret_end - ciso::mh::secret_begin);
    ciso::seal_media_header(mh);
  }

  // The media header and the trailer records end the last part.
  uint32_t write_tail() {
    uint8_t tail[ciso::kMediaHeaderSize + ciso::kKeyRecordSize + ciso::kLocatorSize];
    size_t len = ciso::kMediaHeaderSize;
    build_media_header(tail);
    if (crypt) {
      memcpy(tail + len, key_record, ciso::kKeyRecordSize);
      len += ciso::kKeyRecordSize;
      // The distance spans the key record and the locator, so a reader finding the locator at the
      // region end steps back to where the media header ends.
      ciso::build_locator(tail + len, set.set_id, ciso::kKeyRecordSize + ciso::kLocatorSize);
      len += ciso::kLocatorSize;
    }
    // The tail is never split. When it does not fit, a new part begins, so the media header and
    // trailer end the last part together.
    if (set.part_size && set.part_size - part_used < len)
      if (const uint32_t err = begin_part(part + 1)) return err;
    part_used += len;
    return out->write(tail, len);
  }

  uint32_t set_up() {
    const uint32_t b = set.block_size;
    set.part_size = ciso::rounddown32(set.part_size);
    // A thread count of 0 means hardware concurrency, clamped to between 1 and 64. Example: 8
    // threads give 16 blocks per batch.
    threads = set.threads ? set.threads : std::thread::hardware_concurrency();
    if (threads == 0) threads = 1;
    if (threads > 64) threads = 64;  // the compressor's limit
    batch_blocks = threads * kBlocksPerThread;
    in = static_cast<uint8_t*>(malloc(batch_blocks * b));
    packed = static_cast<uint8_t*>(malloc(batch_blocks * b));
    sizes = static_cast<uint32_t*>(malloc(batch_blocks * sizeof(uint32_t)));
    if (!in || !packed || !sizes) return werr::out_of_memory;
    if (const uint32_t err = ciso_hasher_for_method(set.hash, &hasher)) return err;
    // Only a non-empty password turns on encryption, with a fresh key and a sealed key record.
    if (set.password && *set.password) {
      if (const uint32_t err = xex_aes128_pkcs5v2_create(&crypt)) return err;
      if (const uint32_t err = crypt->new_key()) return err;
      if (const uint32_t err = crypt->make_key_record(set.password, key_record)) return err;
      ciso::seal_record(key_record, ciso::kKeyRecordSize, ciso::record_key);
      set.password = nullptr;  // the caller's string need not outlive create
    }
    return begin_part(0);
  }
};

// Block sizes must be 32-aligned and in range. Compression may be none, deflate or lzma, and the
// hash method at most sha256. A part size must be 0, meaning a single part, or at least
// kMinPartSize.
static uint32_t check_settings(const CisoWriterSettings& s) {
  const bool block_ok = s.block_size % 32 == 0 && s.block_size >= ciso::kMinBlockSize &&
                        s.block_size <= ciso::kMaxBlockSize;
  const bool methods_ok = (s.compression == ciso::compress_none || s.compression == ciso::compress_deflate ||
                           s.compression == ciso::compress_lzma) &&
                          s.hash <= ciso::hash_sha256;
  const bool part_ok = s.part_size == 0 || s.part_size >= kMinPartSize;
  return block_ok && methods_ok && part_ok ? werr::ok : werr::invalid_parameter;
}

uint32_t CisoWriter::create(const CisoWriterSettings& settings, CisoOutput* out, CisoWriter** writer) {
  *writer = nullptr;
  if (const uint32_t err = check_settings(settings)) return err;
  auto* s = new (std::nothrow) state_t();
  if (!s) return werr::out_of_memory;
  s->set = settings;
  s->out = out;
  if (const uint32_t err = s->set_up()) {
    delete s;
    return err;
  }
  *writer = new (std::nothrow) CisoWriter(s);
  if (!*writer) {
    delete s;
    return werr::out_of_memory;
  }
  return werr::ok;
}

CisoWriter::~CisoWriter() { delete s_; }

void CisoWriter::release() { delete this; }

// Input is copied into the batch, and each full batch is flushed. The first failure is kept in
// error and returned by this call and every later one.
uint32_t CisoWriter::write(const void* data, size_t len) {
  auto* p = static_cast<const uint8_t*>(data);
  const size_t batch = s_->batch_blocks * s_->set.block_size;
  while (len && !s_->error) {
    const size_t n = len < batch - s_->fill ? len : batch - s_->fill;
    memcpy(s_->in + s_->fill, p, n);
    s_->fill += n, s_->media_bytes += n, p += n, len -= n;
    if (s_->fill == batch) s_->error = s_->flush(s_->batch_blocks);
  }
  return s_->error;
}

uint32_t CisoWriter::add_patch(uint64_t media_offset, const void* data, size_t len) {
  if (s_->error) return s_->error;
  if (len == 0 || len > UINT32_MAX) return werr::invalid_parameter;  // an empty record would end the area
  // Example: a record of kExtRecordHeader + len bytes is rounded up to 32 and padded with zero
  // bytes.
  const uint64_t record = ciso::roundup32(ciso::kExtRecordHeader + len);
  if (s_->ext.size + record > UINT32_MAX) return werr::invalid_parameter;
  uint8_t head[ciso::kExtRecordHeader];
  ciso_le::put32(head, ciso::kTagPatch);
  ciso_le::put32(head + 4, uint32_t(len));
  ciso_le::put64(head + 8, media_offset);
  if (!s_->ext.append(head, sizeof head) || !s_->ext.append(data, len) ||
      !s_->ext.append(nullptr, size_t(record - sizeof head - len)))
    return werr::out_of_memory;
  return werr::ok;
}

uint32_t CisoWriter::finish() {
  state_t* s = s_;
  if (s->error) return s->error;
  if (s->media_bytes == 0) return werr::invalid_parameter;  // no block count can describe it
  const uint32_t b = s->set.block_size;
  // Example: with fill 5000 and b 4096, two blocks are flushed, and 3192 zero bytes pad the second
  // one.
  const size_t count = (s->fill + b - 1) / b;
  memset(s->in + s->fill, 0, count * b - s->fill);
  uint32_t err = count ? s->flush(count) : werr::ok;
  if (!err) err = s->write_tables();
  if (!err) err = s->write_tail();
  if (!err) err = s->out->finish();
  // Even after success, error is set to invalid_function, so any later write, add_patch or finish
  // fails.
  s->error = err ? err : werr::invalid_function;  // nothing may follow
  return err;
}
