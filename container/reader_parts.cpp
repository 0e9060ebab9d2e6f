// Identification and part assembly: the first part comes from the
// container file (or memory block); a signed executable may hold part 0
// after its certificate table; further parts are sibling files named after
// the container file. The media header ends the last part's data, directly
// or through a locator at the end of the region.
#include <cstdlib>
#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "container/le.h"
#include "container/reader_impl.h"

namespace ciso_reader {

namespace {

// Listing stops with this once the set is complete.
constexpr uint32_t kSetComplete = werr::no_more_files;

}  // namespace

// Runs whether or not open succeeded. first_src_ is still set only when assemble never took it
// over, because assemble clears it. After that come each part's source and copied path, the
// hasher, crypt and decompressor, and every buffer, so a half-built reader is torn down along the
// same path as a fully opened one.
Reader::~Reader() {
  if (first_src_) first_src_->release();
  for (uint32_t i = 0; i < part_count_; ++i) {
    if (parts_[i].src) parts_[i].src->release();
    free(parts_[i].path);
  }
  free(parts_);
  free(path_);
  if (hasher_) hasher_->release();
  if (crypt_) crypt_->release();
  if (decomp_) decomp_->release();
  free(offsets_);
  free(hash_table_);
  free(ext_);
  free(stored_);
  for (node_t& n : nodes_) free(n.data);
}

// Releases only the sources of parts that have a path, since part_source can reopen those by path
// on the next read. A part without a path, such as a memory block, keeps its source because
// nothing could open it again.
void Reader::close_files() {
  for (uint32_t i = 0; i < part_count_; ++i) {
    if (parts_[i].path && parts_[i].src) {
      parts_[i].src->release();
      parts_[i].src = nullptr;
    }
  }
}

// Parts open lazily. The cached source is returned when there is one; otherwise the part's path is
// opened through files_ and the result stays in the part. A part with neither a source nor a path
// gives handle_eof.
uint32_t Reader::part_source(part_t* p, CisoSource** out) {
  if (!p->src) {
    if (!p->path) return werr::handle_eof;
    if (const uint32_t err = files_->open(p->path, &p->src)) return err;
  }
  *out = p->src;
  return werr::ok;
}

// In the part holding the media header, the data stops where that header starts. In every other
// part, the data runs to the end of its region.
uint64_t Reader::data_end(uint32_t index) const {
  return header_found_ && index == header_part_ ? header_start_ : parts_[index].region_end;
}

// Example: parts 0 and 2 registered, with highest_ at 2 and a header found, still count as
// incomplete because slot 1 is absent.
bool Reader::complete() const {
  if (!header_found_ || highest_ < 0) return false;
  for (int64_t i = 0; i <= highest_; ++i)
    if (!parts_[i].present) return false;
  return true;
}

// Takes src over in every case; *registered (may be null) tells whether the
// part joined the table.
uint32_t Reader::register_part(const char* path, CisoSource* src, uint64_t region_start, uint64_t region_end,
                               const ciso::part_header_t& h, bool replace, bool* registered) {
  if (registered) *registered = false;
  // Both 16-byte set identifiers must equal those copied from the first part header by
  // check_first_header.
  const bool same_set = memcmp(h.set_id, set_id_, 16) == 0 && memcmp(h.set_id2, set_id2_, 16) == 0;
  const bool taken = h.index < part_count_ && parts_[h.index].present && !replace;
  // A foreign set, an index already held when replace is false, or an index of kMaxParts or more
  // is dropped with ok. A stray sibling file therefore never fails the open, and src is still
  // released because this function owns it.
  if (!same_set || taken || h.index >= kMaxParts) {
    src->release();
    return werr::ok;
  }
  // The table grows up to the new index, and the slots between are value-initialised as absent.
  // Example: with one part, registering index 3 leaves slots 1 and 2 absent until their files
  // join.
  if (h.index >= part_count_) {
    auto* grown = static_cast<part_t*>(realloc(parts_, sizeof(part_t) * (h.index + 1)));
    if (!grown) {
      src->release();
      return werr::out_of_memory;
    }
    for (uint32_t i = part_count_; i <= h.index; ++i) new (&grown[i]) part_t();
    parts_ = grown;
    part_count_ = h.index + 1;
  }
  char* copy = nullptr;
  if (path && !(copy = str_heap_dup(path))) {
    src->release();
    return werr::out_of_memory;
  }
  part_t& p = parts_[h.index];
  if (registered) *registered = true;
  // With replace, a later region takes over a registered index, and the previous source and path
  // are released first.
  if (p.src) p.src->release();
  free(p.path);
  p.present = true;
  p.path = copy;
  p.src = src;
  p.data_start = region_start + ciso::kPartHeaderSize;
  p.region_end = region_end;
  p.stream_offset = h.stream_offset;
  // Only a part at or above the highest index seen so far can hold the media header. A header
  // found earlier is forgotten, because the stream now ends in this part.
  if (int64_t(h.index) < highest_) return werr::ok;
  highest_ = h.index;
  header_found_ = false;  // a header elsewhere no longer ends the stream
  // A region with no room for a media header after its part header cannot end the set. The first
  // test keeps the subtraction from wrapping.
  if (region_end < p.data_start || region_end - p.data_start < ciso::kMediaHeaderSize) return werr::ok;
  return find_media_header(h.index);
}

// First tries the last kMediaHeaderSize bytes of the region as the header. Otherwise the tail of
// those bytes is read as a locator that gives how far before the region end the header ends, and
// the header is read again just before that point. A failed match leaves header_found_ unchanged
// and returns ok.
uint32_t Reader::find_media_header(uint32_t index) {
  part_t& p = parts_[index];
  CisoSource* src;
  if (const uint32_t err = part_source(&p, &src)) return err;
  uint8_t buf[ciso::kMediaHeaderSize];
  uint64_t start = p.region_end - ciso::kMediaHeaderSize;
  uint32_t err = ciso_read_exact(src, start, buf, sizeof buf);
  if (err) return err;
  bool found = ciso::check_media_header(buf) == werr::ok && memcmp(buf + ciso::mh::set_id, set_id_, 16) == 0;
  if (!found) {
    const uint8_t* locator = buf + ciso::kMediaHeaderSize - ciso::kLocatorSize;
    const uint8_t* id;
    uint64_t distance;
    if (!ciso::parse_locator(locator, &id, &distance) || memcmp(id, set_id_, 16) != 0) return werr::ok;
    const uint64_t end = p.region_end - distance;
    // Example: with region_end 4096 and distance 96, end is 4000, which is 32-aligned, so the
    // header is read at 4000 - kMediaHeaderSize. A distance of 0, one past the region start, or an
    // end that leaves no full header after data_start is ignored.
    if (distance == 0 || distance > p.region_end || end % 32 || end < p.data_start + ciso::kMediaHeaderSize)
      return werr::ok;
    start = end - ciso::kMediaHeaderSize;
    if ((err = ciso_read_exact(src, start, buf, sizeof buf))) return err;
    found = ciso::check_media_header(buf) == werr::ok && memcmp(buf + ciso::mh::set_id, set_id_, 16) == 0;
  }
  // header_start_ cuts this part's data short in data_end. read_trailer scans the records from the
  // header's end up to trailer_end_.
  if (found) {
    memcpy(header_, buf, sizeof buf);
    header_found_ = true;
    header_part_ = index;
    header_start_ = start;
    trailer_end_ = p.region_end;
  }
  return werr::ok;
}

// Reads the part header at start of src and registers the region as a part
// when it is valid and (want_index >= 0) carries that index. Takes src over;
// *index (may be null) gets the part's index when it joined the table.
uint32_t Reader::add_region(const char* path, CisoSource* src, uint64_t start, uint64_t end, bool replace,
                            int64_t want_index, int64_t* index) {
  uint8_t raw[ciso::kPartHeaderSize];
  ciso::part_header_t h;
  // A region shorter than a part header gives handle_eof, which then counts as "not a part" rather
  // than as an error.
  const uint32_t err = end < start + sizeof raw ? werr::handle_eof : ciso_read_exact(src, start, raw, sizeof raw);
  // An unparsable header, or an index other than a requested want_index, also just drops the
  // region. Only real read errors are returned.
  if (err || ciso::parse_part_header(raw, &h) || (want_index >= 0 && h.index != want_index)) {
    src->release();
    return err == werr::handle_eof ? werr::ok : err;  // a short file is not a part
  }
  bool registered = false;
  const uint32_t reg_err = register_part(path, src, start, end, h, replace, &registered);
  if (index && registered) *index = h.index;
  return reg_err;
}

// A signed executable's part 0 may continue past the signed area. The container file is reopened,
// and the bytes from after_start to its end replace the first region under index 0. A file that
// cannot be reopened is skipped; a size error is returned.
uint32_t Reader::try_after_region() {
  if (!carrier_.has_after || carrier_.after_start == carrier_.region_start) return werr::ok;
  CisoSource* src;
  if (files_->open(path_, &src)) return werr::ok;
  uint64_t size = 0;
  if (const uint32_t err = src->size(&size)) {
    src->release();
    return err;
  }
  return add_region(path_, src, carrier_.after_start, size, true, 0, nullptr);
}

uint32_t Reader::add_sibling(const char* path) {
  CisoSource* src;
  // Each sibling goes through the same carrier detection as the container file, from a prefix of
  // at most kCisoIdentifyPrefix bytes.
  if (files_->open(path, &src)) return werr::ok;  // one that cannot be opened is skipped
  uint64_t size = 0;
  uint8_t* prefix = nullptr;
  size_t got = 0;
  ciso_carrier_t c;
  uint32_t err = src->size(&size);
  if (!err) {
    const size_t want = size < kCisoIdentifyPrefix ? size_t(size) : kCisoIdentifyPrefix;
    // An empty file still gets a one-byte buffer, so a null pointer here means only that
    // allocation failed.
    prefix = static_cast<uint8_t*>(malloc(want ? want : 1));
    err = prefix ? src->read_at(0, prefix, want, &got) : werr::out_of_memory;
  }
  if (!err) err = ciso_find_carrier(prefix, got, src, size, &c);
  free(prefix);
  // When the container is a signed executable, a bare sibling is refused; only siblings wrapped in
  // a carrier can join.
  const bool signed_exe = carrier_.kind == ciso_carrier_kind::executable && carrier_.signed_area;
  if (err || (signed_exe && c.kind == ciso_carrier_kind::bare)) {
    src->release();
    return err;
  }
  int64_t index = -1;
  if ((err = add_region(path, src, c.region_start, c.region_end, false, -1, &index))) return err;
  // A sibling that joined and has its own after-region is re-registered from after_start under the
  // same index, as try_after_region does for the container file.
  if (index >= 0 && c.has_after && c.after_start != c.region_start && !files_->open(path, &src))
    if ((err = add_region(path, src, c.after_start, size, true, index, nullptr))) return err;
  // The non-zero kSetComplete makes siblings() stop walking the directory once nothing more is
  // needed.
  return complete() ? kSetComplete : werr::ok;
}

uint32_t Reader::try_siblings() {
  const uint32_t err = files_->siblings(
      path_, [](void* ctx, const char* sibling) { return static_cast<Reader*>(ctx)->add_sibling(sibling); }, this);
  // The early stop is turned back into success. Any other error returned by add_sibling ends the
  // walk and is passed on.
  return err == kSetComplete ? werr::ok : err;
}

// Parts 0 to highest_ must be present and laid end to end. Example: if part 0 holds 1000 data
// bytes, part 1 must have stream_offset 1000, and stream_size_ becomes the total. The check before
// each addition rejects a total that would wrap 64 bits.
uint32_t Reader::check_stream() {
  uint64_t sum = 0;
  for (int64_t i = 0; i <= highest_; ++i) {
    const part_t& p = parts_[i];
    const uint64_t end = data_end(uint32_t(i));
    if (!p.present || p.stream_offset != sum || end < p.data_start) return werr::bad_format;
    if (end - p.data_start > ~uint64_t(0) - sum) return werr::bad_format;
    sum += end - p.data_start;
  }
  stream_size_ = sum;
  return werr::ok;
}

// Walks the trailer records that follow the media header. Each record must carry the fixed
// four-byte tag and have a size that is a multiple of 32, at least 17 and inside the trailer,
// which in effect means at least 32. Records are stepped over by their size. The loop ends when
// fewer than a record header plus one byte remain.
uint32_t Reader::read_trailer() {
  CisoSource* src;
  if (const uint32_t err = part_source(&parts_[header_part_], &src)) return err;
  uint64_t at = header_start_ + ciso::kMediaHeaderSize;
  while (trailer_end_ - at >= ciso::kRecordHeaderSize + 1) {
    uint8_t rec[ciso::kLocatorSize];
    if (const uint32_t err = ciso_read_exact(src, at, rec, ciso::kRecordHeaderSize)) return err;
    const uint32_t size = ciso_le::get32(rec + 8), type = ciso_le::get32(rec + 12);
    if (memcmp(rec, "ci%x", 4) != 0 || size % 32 || size < 17 || size > trailer_end_ - at) return werr::bad_format;
    if (type == ciso::record_locator) {
      const uint8_t* id;
      uint64_t distance;
      if (size != ciso::kLocatorSize) return werr::bad_format;
      if (const uint32_t err = ciso_read_exact(src, at, rec, ciso::kLocatorSize)) return err;
      // A locator record is read whole and must parse, but its contents are not used here.
      if (!ciso::parse_locator(rec, &id, &distance)) return werr::bad_format;
    } else if (type == ciso::record_key && !has_key_) {
      // The key fields end at byte 64; a shorter record cannot hold them.
      if (size < ciso::kLocatorSize) return werr::bad_format;
      // Only the first key record is kept, truncated to kKeyRecordSize. unlock later needs
      // has_key_ to be set.
      const size_t n = size < ciso::kKeyRecordSize ? size : ciso::kKeyRecordSize;
      if (const uint32_t err = ciso_read_exact(src, at, key_record_, n)) return err;
      has_key_ = true;
    }
    at += size;
  }
  return werr::ok;
}

// Takes first_src_ over and clears it, which also makes a second open return invalid_function.
// When the first part alone does not complete the set, the after-region and then sibling files are
// tried, but only for a reader that has a path.
uint32_t Reader::assemble() {
  CisoSource* first = first_src_;
  first_src_ = nullptr;
  if (const uint32_t err =
          register_part(path_, first, carrier_.region_start, carrier_.region_end, first_header_, false, nullptr))
    return err;
  if (complete()) return werr::ok;
  if (path_ && carrier_.signed_area) {
    // Data outside the signed area is trusted only under SHA-256 block
    // digests, and the media header itself must be inside it.
    if (!header_found_ || header_[ciso::mh::hash] != ciso::hash_sha256) return werr::bad_format;
    if (const uint32_t err = try_after_region()) return err;
  }
  if (path_ && !complete())
    if (const uint32_t err = try_siblings()) return err;
  // Missing parts alone are not an error here; check_stream rejects gaps later. Only a missing
  // media header fails with handle_eof.
  return header_found_ ? werr::ok : werr::handle_eof;
}

// first_src_ stays held on every failure path, and the destructor releases it.
uint32_t Reader::identify_file() {
  uint32_t err = files_->open(path_, &first_src_);
  if (err) return err;
  uint64_t size = 0;
  if ((err = first_src_->size(&size))) return err;
  const size_t want = size < kCisoIdentifyPrefix ? size_t(size) : kCisoIdentifyPrefix;
  auto* prefix = static_cast<uint8_t*>(malloc(want ? want : 1));
  if (!prefix) return werr::out_of_memory;
  size_t got = 0;
  err = first_src_->read_at(0, prefix, want, &got);
  if (!err) err = ciso_find_carrier(prefix, got, first_src_, size, &carrier_);
  free(prefix);
  if (err) return err;
  return check_first_header();
}

// A memory block has no siblings and no signed area to step past, so the region runs to len and
// only a part 0 header is accepted.
uint32_t Reader::identify_memory(const void* data, size_t len) {
  if (const uint32_t err = ciso_memory_source_create(data, len, &first_src_)) return err;
  const uint64_t prefix = len < kCisoIdentifyPrefix ? len : kCisoIdentifyPrefix;
  if (const uint32_t err = ciso_find_carrier(static_cast<const uint8_t*>(data), prefix, first_src_, len, &carrier_))
    return err;
  // The whole container lies in the block, whatever follows a signature.
  carrier_.region_end = len;
  carrier_.signed_area = carrier_.has_after = false;
  // The block must hold more than a bare part header to contain any data.
  if (len <= carrier_.region_start + ciso::kPartHeaderSize) return werr::bad_format;
  if (const uint32_t err = check_first_header()) return err;
  return first_header_.index == 0 ? werr::ok : werr::handle_eof;
}

uint32_t Reader::check_first_header() {
  uint8_t raw[ciso::kPartHeaderSize];
  if (const uint32_t err = ciso_read_exact(first_src_, carrier_.region_start, raw, sizeof raw)) return err;
  if (const uint32_t err = ciso::parse_part_header(raw, &first_header_)) return err;
  // A bare file starts with part 0; later parts are found through it.
  if (carrier_.region_start == 0 && first_header_.index != 0) return werr::handle_eof;
  // These identifiers become the set that every later part and media header must match.
  memcpy(set_id_, first_header_.set_id, 16);
  memcpy(set_id2_, first_header_.set_id2, 16);
  return werr::ok;
}

}  // namespace ciso_reader

using ciso_reader::Reader;

// The reader receives its own copy of path. When identification fails, the reader is released and
// *out stays null.
uint32_t ciso_identify_file_with(CisoFiles* files, const char* path, CisoReader** out) {
  *out = nullptr;
  char* copy = str_heap_dup(path);
  auto* r = copy ? new (std::nothrow) Reader(files, copy) : nullptr;
  if (!r) {
    free(copy);
    return werr::out_of_memory;
  }
  if (const uint32_t err = r->identify_file()) {
    r->release();
    return err;
  }
  *out = r;
  return werr::ok;
}

uint32_t ciso_identify_memory(const void* data, size_t len, CisoReader** out) {
  *out = nullptr;
  // With no file access and no path, assemble tries neither an after-region nor siblings.
  auto* r = new (std::nothrow) Reader(nullptr, nullptr);
  if (!r) return werr::out_of_memory;
  if (const uint32_t err = r->identify_memory(data, len)) {
    r->release();
    return err;
  }
  *out = r;
  return werr::ok;
}
