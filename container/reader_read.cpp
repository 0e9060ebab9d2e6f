// Reads: the data stream across parts, the block cache, and media reads with
// patches laid over the result.
#include <cstdlib>
#include <cstring>

#include "base/errors.h"
#include "container/reader_impl.h"

namespace ciso_reader {

// Walks the parts in order, skipping those that end before pos and copying from each later part
// until len is used up. Example: with parts of 100 and 50 data bytes, 30 bytes at offset 90 take
// 10 from part 0, then 20 from the start of part 1's data. Bytes left over after the last part
// give handle_eof.
uint32_t Reader::stream_read(uint64_t offset, void* buf, size_t len) {
  auto* out = static_cast<uint8_t*>(buf);
  uint64_t pos = offset;
  for (int64_t i = 0; i <= highest_ && len; ++i) {
    part_t& p = parts_[i];
    const uint64_t part_len = data_end(uint32_t(i)) - p.data_start;
    if (pos < p.stream_offset) return werr::handle_eof;
    if (pos - p.stream_offset >= part_len) continue;
    const uint64_t left = part_len - (pos - p.stream_offset);
    const size_t n = len < left ? len : size_t(left);
    CisoSource* src;
    if (const uint32_t err = part_source(&p, &src)) return err;
    if (const uint32_t err = ciso_read_exact(src, p.data_start + (pos - p.stream_offset), out, n)) return err;
    out += n, pos += n, len -= n;
  }
  return len ? werr::handle_eof : werr::ok;
}

uint32_t Reader::read(uint64_t offset, void* buf, size_t len) {
  if (!opened_) return werr::invalid_function;
  auto* out = static_cast<uint8_t*>(buf);
  const uint32_t err = plain_ ? read_plain(offset, out, len) : read_blocks(offset, out, len);
  // A null buffer asks only that the bytes be read and checked, so there is nothing to patch.
  if (!err && out) apply_patches(offset, out, len);
  return err;
}

// No compression, encryption or hashing: media offsets are stream offsets.
uint32_t Reader::read_plain(uint64_t offset, uint8_t* buf, size_t len) {
  const uint64_t media = geo_.media_size;
  if (buf) {
    // Bytes past media_size read as zeros. Example: with media 1000, offset 990 and len 20, 10
    // bytes come from the stream and 10 are zeroed.
    const size_t n = offset >= media ? 0 : media - offset < len ? size_t(media - offset) : len;
    if (n)
      if (const uint32_t err = stream_read(offset, buf, n)) return err;
    memset(buf + n, 0, len - n);
    return werr::ok;
  }
  // Without a buffer, the bytes are still read through a scratch chunk in stored_, so read errors
  // surface during verification.
  if (stored_cap_ < kPlainChunk) {
    auto* grown = static_cast<uint8_t*>(realloc(stored_, kPlainChunk));
    if (!grown) return werr::out_of_memory;
    stored_ = grown, stored_cap_ = kPlainChunk;
  }
  // Every byte asked for is read once, a chunk at a time.
  while (len && offset < media) {
    size_t n = len < kPlainChunk ? len : kPlainChunk;
    if (media - offset < n) n = size_t(media - offset);
    if (const uint32_t err = stream_read(offset, stored_, n)) return err;
    offset += n, len -= n;
  }
  return werr::ok;
}

// Moves the node holding media offset g, or else the least recently used
// node, to the front.
node_t* Reader::take_node(uint64_t g, bool* found) {
  size_t i = 0;
  while (i < kCacheNodes && !(order_[i]->start <= g && g < order_[i]->end)) ++i;
  *found = i < kCacheNodes;
  if (!*found) i = kCacheNodes - 1;
  node_t* node = order_[i];
  memmove(order_ + 1, order_, i * sizeof(node_t*));
  order_[0] = node;
  return node;
}

uint32_t Reader::load_block(node_t* node, uint64_t k, bool buffered) {
  const uint32_t b = geo_.block_size;
  node->start = k * b;
  node->end = node->start + b;
  node->stored_only = false;
  // Without a decompressor, block k is stored at k*b. With one, it spans offsets_[k] to
  // offsets_[k+1]. A stored size of 0 stands for an all-zero block.
  const uint64_t first = decomp_ ? offsets_[k] : k * b;
  const size_t size = decomp_ ? size_t(offsets_[k + 1] - first) : b;
  if (size == 0) {
    memset(node->data, 0, b);
    return werr::ok;
  }
  // A block stored at exactly b bytes was kept uncompressed, so it is read straight into the node.
  // Only compressed blocks pass through the shared stored_ buffer.
  const bool raw = !decomp_ || size == b;
  uint8_t* stored = raw ? node->data : stored_;
  if (const uint32_t err = stream_read(first, stored, size)) return err;
  if (crypt_) crypt_->decrypt(first, stored, size);
  if (hasher_) {
    uint8_t digest[32];
    const size_t d = hasher_->digest_size();
    hasher_->reset();
    hasher_->update(stored, size);
    hasher_->finish(digest);
    // Example: with SHA-256, block 3's digest is bytes 96 to 127 of the hash table.
    if (memcmp(digest, hash_table_ + k * d, d) != 0) return werr::bad_format;
  }
  if (raw) return werr::ok;
  // A verification read with digests stops after the check. stored_only then forces a reload when
  // a later read wants the bytes, since stored_ is reused by the next block.
  if (!buffered && hasher_) {
    node->stored_only = true;  // checked; decompressed when someone wants the bytes
    return werr::ok;
  }
  return decomp_->decompress(stored, size, node->data, b, nullptr);
}

uint32_t Reader::read_blocks(uint64_t offset, uint8_t* buf, size_t len) {
  const uint64_t media = geo_.media_size;
  uint64_t g = offset;
  size_t remaining = len;
  while (remaining) {
    if (g >= media) {
      if (buf) memset(buf + (len - remaining), 0, remaining);
      break;
    }
    bool found;
    node_t* node = take_node(g, &found);
    // The load status stays in the node, so a cache hit on a block that failed returns the same
    // error without reading it again.
    if (!found || (buf && node->stored_only)) node->status = load_block(node, g / geo_.block_size, buf != nullptr);
    if (node->status) return node->status;
    // Example: with a 4096-byte block and g at 5000, the node covers 4096 to 8192 and n is 3192,
    // unless media end or remaining is smaller.
    uint64_t n = node->end - g;
    if (media - g < n) n = media - g;
    if (remaining < n) n = remaining;
    if (buf) memcpy(buf + (len - remaining), node->data + (g - node->start), size_t(n));
    g += n, remaining -= size_t(n);
  }
  return werr::ok;
}

void Reader::apply_patches(uint64_t offset, uint8_t* buf, size_t len) const {
  // The end saturates instead of wrapping. Patches are copied in list order, so where two overlap,
  // the later one wins.
  const uint64_t end = offset + len < offset ? ~uint64_t(0) : offset + len;
  for (size_t i = 0; i < patches_.count; ++i) {
    const ciso::patch_t& p = patches_.items[i];
    const uint64_t lo = p.start > offset ? p.start : offset;
    const uint64_t hi = p.end < end ? p.end : end;
    if (lo < hi) memcpy(buf + (lo - offset), p.data + (lo - p.start), size_t(hi - lo));
  }
}

}  // namespace ciso_reader
