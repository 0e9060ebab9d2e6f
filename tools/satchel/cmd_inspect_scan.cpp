/*
 * Describes the part files and media header of a container without requiring them to be valid,
 * recording each failure in a status field instead of stopping. scan_parts scans the given file
 * and its siblings with scan_part, marks those carrying the first file's set identifiers and sorts
 * them by part index. scan_media then takes the highest-index part of that set and finds the media
 * header at the end of its region, either directly or through the trailing locator. From there it
 * derives the stream size, decrypts the secret header bytes with a key record when needed, and
 * parses the geometry and the patches of the extension area. Every read goes through CisoFiles,
 * opening and releasing its own source.
 */
#include "tools/satchel/cmd_inspect_scan.h"

#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "container/crypt.h"
#include "container/le.h"

namespace {

// The extension area is read whole; a hostile size must not make the tool
// allocate gigabytes just to describe it.
constexpr uint32_t kMaxExtension = 64u << 20;

// Opens path again for every read and releases the source before returning, so no handle stays
// open between calls; the result is the open error, else that of ciso_read_exact.
uint32_t read_range(CisoFiles* files, const std::string& path, uint64_t at, void* buf, size_t len) {
  CisoSource* src;
  if (uint32_t e = files->open(path.c_str(), &src)) return e;
  const uint32_t e = ciso_read_exact(src, at, buf, len);
  src->release();
  return e;
}

// The part header sits at the start of the carrier's region and the data follows it: a
// region_start of 4096 puts the data at 4096 + kPartHeaderSize.
uint64_t data_start(const scanned_part_t& p) { return p.carrier.region_start + ciso::kPartHeaderSize; }

// Only the first 16-byte set id is compared here; set_id2 is not looked at.
bool same_set(const uint8_t* header, const scanned_part_t& p) {
  return ciso::check_media_header(header) == werr::ok && memcmp(header + ciso::mh::set_id, p.header.set_id, 16) == 0;
}

// The media header at the end of p's region, or where its locator points.
bool find_media_header(CisoFiles* files, const scanned_part_t& p, scanned_media_t* m) {
  const uint64_t end = p.carrier.region_end;
  // The region must hold the part header plus a whole media header, or the guess below would start
  // inside the part header or before the region.
  if (end < data_start(p) + ciso::kMediaHeaderSize) return false;
  // First guess: the header fills the last kMediaHeaderSize bytes of the region.
  m->header_start = end - ciso::kMediaHeaderSize;
  if (read_range(files, p.path, m->header_start, m->header, ciso::kMediaHeaderSize)) return false;
  if (same_set(m->header, p)) return true;
  const uint8_t* id;
  uint64_t distance;
  // The guessed header's last kLocatorSize bytes are read as a locator; it must carry the same set
  // id and a distance small enough that the header found stays inside the data, and the
  // subtraction cannot underflow thanks to the check above.
  if (!ciso::parse_locator(m->header + ciso::kMediaHeaderSize - ciso::kLocatorSize, &id, &distance) ||
      memcmp(id, p.header.set_id, 16) != 0 || distance > end - data_start(p) - ciso::kMediaHeaderSize)
    return false;
  // For example, region_end 10000 and distance 512 give header_start 10000 - 512 -
  // kMediaHeaderSize, and the header read there must pass the same checks again.
  m->header_start = end - distance - ciso::kMediaHeaderSize;
  return read_range(files, p.path, m->header_start, m->header, ciso::kMediaHeaderSize) == werr::ok && same_set(m->header, p);
}

// The first key record among the trailer records after the media header.
bool find_key_record(CisoFiles* files, const scanned_part_t& p, const scanned_media_t& m, uint8_t record[ciso::kKeyRecordSize]) {
  // Records follow the media header back to back; the loop runs only while more than a record
  // header's worth of bytes remains before region_end.
  for (uint64_t at = m.header_start + ciso::kMediaHeaderSize; p.carrier.region_end - at > ciso::kRecordHeaderSize;) {
    if (read_range(files, p.path, at, record, ciso::kRecordHeaderSize)) return false;
    // Bytes 8 to 11 hold the record's whole size, little-endian.
    const uint32_t size = ciso_le::get32(record + 8);
    // A wrong tag, a size that is not a positive multiple of 32, or a record running past the
    // region ends the search with false rather than skipping; it also makes at advance by at least
    // 32 each round.
    if (memcmp(record, "ci%x", 4) != 0 || size % 32 || size < 32 || size > p.carrier.region_end - at) return false;
    // Bytes 12 to 15 hold the record type; a key record shorter than a locator is passed over.
    if (ciso_le::get32(record + 12) == ciso::record_key && size >= ciso::kLocatorSize) {
      // Zeroing first pads a short key record with zeros; a longer one is cut to kKeyRecordSize.
      memset(record, 0, ciso::kKeyRecordSize);
      return read_range(files, p.path, at, record, std::min<size_t>(size, ciso::kKeyRecordSize)) == werr::ok;
    }
    at += size;
  }
  return false;
}

// A stream range from the parts of the set, in index order.
uint32_t read_stream(CisoFiles* files, const std::vector<scanned_part_t>& parts, const scanned_media_t& m, uint64_t at, uint8_t* buf,
                     size_t len) {
  // Each pass looks for a part whose data covers at; the loop ends when len reaches 0 or when no
  // part covers at.
  for (size_t i = 0; i < parts.size() && len; ++i) {
    const scanned_part_t& p = parts[i];
    // Failed parts and parts of other sets are never read.
    if (p.status || !p.same_set) continue;
    // In the part holding the media header the data stops where that header begins, so the header
    // and the records after it are outside the stream.
    const uint64_t end = i == m.part ? m.header_start : p.carrier.region_end;
    const uint64_t from = p.header.stream_offset, size = end > data_start(p) ? end - data_start(p) : 0;
    // A part covers stream bytes from to from + size: with from 1000, size 500 and at 1200 it
    // yields up to 300 bytes starting at data_start + 200.
    if (at < from || at - from >= size) continue;
    const size_t n = size_t(std::min<uint64_t>(len, size - (at - from)));
    if (uint32_t e = read_range(files, p.path, data_start(p) + (at - from), buf, n)) return e;
    at += n, buf += n, len -= n;
    // The loop's ++i turns SIZE_MAX into 0.
    i = SIZE_MAX;  // the next range may lie in any part: look again from the first
  }
  // Bytes still missing mean part of the range lay in no readable part of the set.
  return len ? werr::handle_eof : werr::ok;
}

// Bytes 64 to 127 of an encrypted header, with the password.
uint32_t decrypt_header(CisoFiles* files, const scanned_part_t& p, const std::string& password, scanned_media_t* m, CisoCrypt** crypt) {
  uint8_t record[ciso::kKeyRecordSize];
  // Without a password or a key record nothing can be unlocked, which is reported as
  // access_denied.
  if (password.empty() || !find_key_record(files, p, *m, record)) return werr::access_denied;
  // The created crypt goes back to the caller, which releases it even when unlock fails after
  // this.
  if (uint32_t e = xex_aes128_pkcs5v2_create(crypt)) return e;
  // After unlocking, the secret bytes are decrypted in place at stream position stream_size +
  // secret_begin, as though the header followed the stream directly; stream_size must therefore be
  // set before this call.
  if (uint32_t e = (*crypt)->unlock(password.c_str(), record)) return e;
  (*crypt)->decrypt(m->stream_size + ciso::mh::secret_begin, m->header + ciso::mh::secret_begin,
                    ciso::mh::secret_end - ciso::mh::secret_begin);
  return werr::ok;
}

// The extension area is the last ext_size bytes of the stream. It is read across the parts,
// decrypted at its stream offset with the same crypt, and parsed into start and length pairs: a
// stream_size of 1,000,000 with ext_size 4096 reads from 995,904.
void scan_patches(CisoFiles* files, const std::vector<scanned_part_t>& parts, CisoCrypt* crypt, scanned_media_t* m) {
  const uint32_t size = m->geometry.ext_size;
  // No extension area: patch_status stays 0 and patches stays empty.
  if (size == 0) return;
  if (size > kMaxExtension || size > m->stream_size) {
    // A size over the limit reports out_of_memory even when it also exceeds the stream.
    m->patch_status = size > kMaxExtension ? werr::out_of_memory : werr::bad_format;
    return;
  }
  std::vector<uint8_t> area(size);
  const uint64_t at = m->stream_size - size;
  // When the read fails, patch_status keeps its error and no patches are added.
  if ((m->patch_status = read_stream(files, parts, *m, at, area.data(), size))) return;
  if (crypt) crypt->decrypt(at, area.data(), size);
  ciso::patch_list_t list;
  if ((m->patch_status = ciso::parse_extension(area.data(), size, &list))) return;
  // The list gives start and end; they are stored as start and length.
  for (size_t i = 0; i < list.count; ++i)
    m->patches.push_back({list.items[i].start, list.items[i].end - list.items[i].start});
}

}  // namespace

// Each step runs only while status is still 0, so status holds the first error and the fields
// after it keep their defaults; the source is released on every path once opened.
void scan_part(CisoFiles* files, const char* path, scanned_part_t* out) {
  out->path = path;
  CisoSource* src;
  if ((out->status = files->open(path, &src))) return;
  std::vector<uint8_t> prefix;
  uint8_t header[ciso::kPartHeaderSize];
  if (!(out->status = src->size(&out->file_size))) {
    // Only the first kCisoIdentifyPrefix bytes, or the whole file when it is shorter, are passed
    // to ciso_find_carrier, together with the source for anything further.
    prefix.resize(size_t(std::min<uint64_t>(out->file_size, kCisoIdentifyPrefix)));
    out->status = ciso_read_exact(src, 0, prefix.data(), prefix.size());
  }
  if (!out->status) out->status = ciso_find_carrier(prefix.data(), prefix.size(), src, out->file_size, &out->carrier);
  // The part header is read at the start of the carrier's region.
  if (!out->status) out->status = ciso_read_exact(src, out->carrier.region_start, header, sizeof header);
  if (!out->status) out->status = ciso::parse_part_header(header, &out->header);
  src->release();
}

uint32_t scan_parts(CisoFiles* files, const char* path, std::vector<scanned_part_t>* out) {
  out->emplace_back();
  scan_part(files, path, &out->back());
  // The given file is the reference; if its own scan failed, it and every sibling end with
  // same_set false.
  out->back().same_set = out->back().status == werr::ok;
  struct context_t {
    CisoFiles* files;
    std::vector<scanned_part_t>* parts;
  } context{files, out};
  // The callback runs once per sibling and always returns ok, so e can only come from listing the
  // siblings.
  const uint32_t e = files->siblings(path, [](void* ctx, const char* sibling) {
    const auto* c = static_cast<context_t*>(ctx);
    std::vector<scanned_part_t>* parts = c->parts;
    scanned_part_t p;
    scan_part(c->files, sibling, &p);
    const ciso::part_header_t& first = parts->front().header;
    p.same_set = parts->front().same_set && p.status == werr::ok && !memcmp(p.header.set_id, first.set_id, 16) &&
                 !memcmp(p.header.set_id2, first.set_id2, 16);
    parts->push_back(std::move(p));
    return werr::ok;
  }, &context);
  // The siblings in part order, those of other sets last by name; the file
  // given stays first.
  std::sort(out->begin() + 1, out->end(), [](const scanned_part_t& a, const scanned_part_t& b) {
    // Entries of other sets get UINT64_MAX and sort last; equal keys fall back to the path, so
    // indices 2, 1 and another set's file sort as 1, 2, then that file.
    const uint64_t ka = a.same_set ? a.header.index : UINT64_MAX, kb = b.same_set ? b.header.index : UINT64_MAX;
    return ka != kb ? ka < kb : a.path < b.path;
  });
  return e;
}

void scan_media(CisoFiles* files, const std::vector<scanned_part_t>& parts, const std::string& password,
                scanned_media_t* out) {
  bool any = false;
  // Picks the same-set part with the highest index; any tells whether out->part has been set yet,
  // and on equal indices the earlier entry stays.
  for (size_t i = 0; i < parts.size(); ++i)
    if (parts[i].same_set && (!any || parts[i].header.index > parts[out->part].header.index)) out->part = i, any = true;
  // With no same-set part or no header found, found stays false and nothing else is filled.
  if (!any || !(out->found = find_media_header(files, parts[out->part], out))) return;
  const scanned_part_t& last = parts[out->part];
  // The stream size is the last part's stream offset plus its data bytes before the header: offset
  // 8,000,000 with the header 300,000 bytes past data_start gives 8,300,000.
  out->stream_size = last.header.stream_offset + (out->header_start - data_start(last));
  CisoCrypt* crypt = nullptr;
  // An unknown crypt value gives unknown_revision, so the geometry and patches are not read.
  if (out->header[ciso::mh::crypt] != ciso::crypt_none)
    out->geometry_status = out->header[ciso::mh::crypt] == ciso::crypt_xex_aes128
                               ? decrypt_header(files, last, password, out, &crypt)
                               : werr::unknown_revision;
  if (!out->geometry_status) out->geometry_status = ciso::read_geometry(out->header, &out->geometry);
  if (!out->geometry_status) out->geometry_status = ciso::table_sizes(out->geometry, &out->tables);
  // Patches are only scanned when the header was readable and its geometry and table sizes parsed.
  out->geometry_known = out->geometry_status == werr::ok;
  if (out->geometry_known) scan_patches(files, parts, crypt, out);
  // Released here whether or not unlocking succeeded.
  if (crypt) crypt->release();
}
