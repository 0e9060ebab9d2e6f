// Opening a container: assemble the parts, unlock the key, check the
// geometry, read and check the tables against the header digest, build the
// block offsets and the patch list, and set up the block cache.
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "container/le.h"
#include "container/reader_impl.h"

namespace ciso_reader {

uint32_t Reader::open(CisoPasswordSource* passwords) {
  if (!first_src_) return werr::invalid_function;  // opened before
  uint32_t err = assemble();
  if (!err) err = check_stream();
  if (!err) err = read_trailer();
  if (!err) err = ciso_hasher_for_method(header_[ciso::mh::hash], &hasher_);
  if (!err && header_[ciso::mh::crypt] != ciso::crypt_none)
    err = header_[ciso::mh::crypt] == ciso::crypt_xex_aes128 ? unlock(passwords) : werr::unknown_revision;
  if (!err) err = ciso::read_geometry(header_, &geo_);
  if (!err) err = ciso_decompressor_for_method(geo_.compression, geo_.block_size, geo_.lzma_props, &decomp_);
  if (!err) err = ciso::table_sizes(geo_, &tables_);
  if (!err) err = read_tables();
  if (!err) err = ciso::parse_extension(ext_, geo_.ext_size, &patches_);
  if (!err) err = allocate_cache();
  opened_ = !err;
  return err;
}

uint32_t Reader::unlock(CisoPasswordSource* passwords) {
  if (!has_key_ || !passwords) return werr::access_denied;
  if (const uint32_t err = xex_aes128_pkcs5v2_create(&crypt_)) return err;
  uint32_t err;
  do {
    const char* password = passwords->next_password();
    if (!password) return werr::access_denied;
    err = crypt_->unlock(password, key_record_);
  } while (err == werr::access_denied);
  if (err) return err;
  crypt_->decrypt(stream_size_ + ciso::mh::secret_begin, header_ + ciso::mh::secret_begin,
                  ciso::mh::secret_end - ciso::mh::secret_begin);
  return werr::ok;
}

// Reads one table at a stream offset into a new buffer and decrypts it.
uint32_t Reader::read_table(uint64_t at, uint64_t size, uint8_t** out) {
  *out = nullptr;
  if (size == 0) return werr::ok;
  if (size > SIZE_MAX || !(*out = static_cast<uint8_t*>(malloc(size_t(size))))) return werr::out_of_memory;
  if (const uint32_t err = stream_read(at, *out, size_t(size))) return err;
  if (crypt_) crypt_->decrypt(at, *out, size_t(size));
  return werr::ok;
}

uint32_t Reader::read_tables() {
  // The tables must fit in the stream before anything is allocated for them.
  if (tables_.total > stream_size_) return werr::bad_format;
  const uint64_t base = stream_size_ - tables_.total;
  const uint64_t index_at = base + tables_.hash_bytes, ext_at = index_at + tables_.index_bytes;
  uint8_t* index = nullptr;
  uint32_t err = read_table(base, tables_.hash_bytes, &hash_table_);
  if (!err) err = read_table(index_at, tables_.index_bytes, &index);
  if (!err) err = read_table(ext_at, geo_.ext_size, &ext_);
  if (!err && hasher_) {
    uint8_t digest[32];
    hasher_->reset();
    hasher_->update(hash_table_, size_t(tables_.hash_bytes));
    hasher_->update(index, size_t(tables_.index_bytes));
    hasher_->update(ext_, geo_.ext_size);
    hasher_->update(header_ + 8, ciso::mh::secret_end - 8);
    hasher_->finish(digest);
    if (memcmp(digest, header_ + ciso::mh::digest, hasher_->digest_size()) != 0) err = werr::bad_format;
  }
  if (!err) err = index ? build_offsets(index) : check_plain_blocks(base);
  free(index);
  return err;
}

uint32_t Reader::build_offsets(const uint8_t* index) {
  const uint64_t n = geo_.blocks;
  offsets_ = static_cast<uint64_t*>(malloc(size_t(n + 1) * sizeof(uint64_t)));
  if (!offsets_) return werr::out_of_memory;
  uint64_t sum = 0;
  for (uint64_t k = 0; k < n; ++k) {
    const uint32_t size = ciso_le::get32(index + 4 * k);
    if (size % 32 || size > geo_.block_size) return werr::bad_format;
    offsets_[k] = sum;
    sum += size;
  }
  offsets_[n] = sum;
  return sum + tables_.total == stream_size_ ? werr::ok : werr::bad_format;
}

// Without compression every block has B stored bytes; they must all lie
// before the tables, or a read would return table bytes as media.
uint32_t Reader::check_plain_blocks(uint64_t tables_start) const {
  if (geo_.blocks > tables_start / geo_.block_size) return werr::bad_format;
  return werr::ok;
}

uint32_t Reader::allocate_cache() {
  plain_ = !decomp_ && !crypt_ && !hasher_;
  if (plain_) return werr::ok;
  if (decomp_) {
    if (!(stored_ = static_cast<uint8_t*>(malloc(geo_.block_size)))) return werr::out_of_memory;
    stored_cap_ = geo_.block_size;
  }
  for (size_t i = 0; i < kCacheNodes; ++i) {
    if (!(nodes_[i].data = static_cast<uint8_t*>(malloc(geo_.block_size)))) return werr::out_of_memory;
    order_[i] = &nodes_[i];
  }
  return werr::ok;
}

}  // namespace ciso_reader
