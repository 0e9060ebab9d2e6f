// `satchel inspect FILE`: what the container's files hold, front to back:
// each part file's carrier and part header, the media header with its
// methods and geometry, the tables and patches, and for an executable its
// resources (the stub's options and attached files). Ends with whether the
// reader opens the container; exit code 1 when it does not.
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/str.h"
#include "container/platform_files.h"
#include "pe/resource_tree.h"
#include "platform/full_path.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/cmd_inspect_scan.h"
#include "tools/satchel/open_payload.h"

namespace {

const char kUsage[] =
    "usage: satchel inspect [--password TEXT] FILE\n"
    "\n"
    "Describes the container in FILE (a packed executable, a bare container\n"
    "or the first file of a part set): carriers, parts, headers, geometry,\n"
    "methods, patches and the executable's resources. The geometry of an\n"
    "encrypted container shows only with its password.\n";

// The stub image is read whole for its resources; a larger one is not a
// stub and is not described.
constexpr uint64_t kMaxImage = 256u << 20;

// Looks up a header byte in a name table. Values past the table or on a null slot give "unknown";
// for example, compression value 2 hits the gap in kCompression.
const char* method_name(uint8_t value, const char* const names[], size_t count) {
  return value < count && names[value] ? names[value] : "unknown";
}

// Any kind other than executable or cabinet is printed as a bare file.
const char* carrier_name(ciso_carrier_kind kind) {
  return kind == ciso_carrier_kind::executable ? "executable" : kind == ciso_carrier_kind::cabinet ? "cabinet wrapper"
                                                                                                 : "bare file";
}

// Writes two lowercase digits per byte, high nibble first: byte 0x3A becomes "3a".
std::string hex(const uint8_t* p, size_t n) {
  static const char kDigits[] = "0123456789abcdef";
  std::string s;
  for (size_t i = 0; i < n; ++i) s += kDigits[p[i] >> 4], s += kDigits[p[i] & 15];
  return s;
}

// A part file's name as the user would write it: in the folder of the
// path given on the command line.
std::string shown_name(const std::string& given, const std::string& found) {
  // Keeps the folder part of the given path and the file name of the found path. For example,
  // given dir/a.exe and found /full/path/b.bin give dir/b.bin. With no separator in given, only
  // the found file's name is shown.
  const size_t a = given.find_last_of("/\\"), b = found.find_last_of("/\\");
  return given.substr(0, a == std::string::npos ? 0 : a + 1) + found.substr(b == std::string::npos ? 0 : b + 1);
}

void print_part(const std::string& given, const scanned_part_t& p) {
  const ciso_carrier_t& c = p.carrier;
  tell("file %s, %I64u bytes\n", shown_name(given, p.path).c_str(), p.file_size);
  // The carrier is still shown when the part header failed, as long as a part region was found.
  if (p.status == werr::ok || c.region_end) {
    tell("  carrier: %s, part region %I64u to %I64u%s\n", carrier_name(c.kind), c.region_start, c.region_end,
         c.signed_area ? " (signed area)" : "");
    if (c.has_after) tell("  after-certificate region from %I64u\n", c.after_start);
  }
  if (p.status) {
    tell("  no part header: error %u\n", p.status);
    return;
  }
  const ciso::part_header_t& h = p.header;
  // Parts whose set id differs from the set being inspected are marked as belonging to another
  // set.
  tell("  part %u, format %u.%u, stream offset %I64u, set %s%s\n", h.index, h.version, h.revision, h.stream_offset,
       hex(h.set_id, 16).c_str(), p.same_set ? "" : " (another set)");
}

void print_geometry(const scanned_media_t& m) {
  // Indexed by the stored compression byte. Slot 2 has no name and prints as unknown.
  static const char* const kCompression[] = {"none", "deflate", nullptr, "lzma"};
  const ciso::geometry_t& g = m.geometry;
  if (!m.geometry_known) {
    tell("geometry: unknown (error %u%s)\n", m.geometry_status,
         m.geometry_status == werr::access_denied ? ": encrypted, give the right --password" : "");
    return;
  }
  tell("compression: %s (lzma properties 0x%02X)\n", method_name(g.compression, kCompression, 4), g.lzma_props);
  tell("geometry: %I64u blocks of %u bytes, last block %u bytes, media %I64u bytes\n", g.blocks, g.block_size,
       g.last_size, g.media_size);
  tell("tables: block hashes %I64u bytes, size index %I64u bytes, extension area %u bytes\n", m.tables.hash_bytes,
       m.tables.index_bytes, g.ext_size);
  // Exactly one of these two lines prints: either the patch error or the count of patches.
  if (m.patch_status) tell("patches: unreadable (error %u)\n", m.patch_status);
  if (!m.patch_status) tell("patches: %u\n", unsigned(m.patches.size()));
  for (const scanned_patch_t& p : m.patches) tell("  %I64u bytes at media offset %I64u\n", p.length, p.start);
}

void print_media(const std::string& given, const std::vector<scanned_part_t>& parts, const scanned_media_t& m) {
  static const char* const kHash[] = {"none", "crc32", "sha256"};
  static const char* const kCrypt[] = {"none", "xex-aes128 with password"};
  if (!m.found) {
    tell("media header: not found\n");
    return;
  }
  // m.part selects the part file that holds the media header, and its name is shown the way the
  // user gave the path.
  tell("media header: %s at %I64u, data stream %I64u bytes, format %u.%u\n", shown_name(given, parts[m.part].path).c_str(),
       m.header_start, m.stream_size, m.header[8], m.header[9]);
  tell("hash: %s, encryption: %s\n", method_name(m.header[ciso::mh::hash], kHash, 3),
       method_name(m.header[ciso::mh::crypt], kCrypt, 2));
  print_geometry(m);
}

std::string id_text(const pe::resource_id_t& id) {
  // Numeric ids print as "#" followed by the number, such as #3. Named ids are converted from wide
  // text and print "?" when the conversion fails.
  if (!id.is_name) return "#" + std::to_string(id.number);
  kv_mp_c mp;
  const char* s = mp_wide_to_narrow(&mp, id.name.c_str());
  return s ? s : "?";
}

// The resources of the executable that carries the first part.
void print_resources(const scanned_part_t& p) {
  // Only executable carriers are read, and only when the bytes before the part region fit in 256
  // MiB and lie within the file.
  if (p.carrier.kind != ciso_carrier_kind::executable || p.carrier.region_start > kMaxImage ||
      p.carrier.region_start > p.file_size)
    return;
  // The image is the part file's bytes before the part region starts.
  std::vector<uint8_t> image(size_t(p.carrier.region_start));
  CisoSource* src;
  uint32_t e = ciso_platform_files()->open(p.path.c_str(), &src);
  if (!e) {
    e = ciso_read_exact(src, 0, image.data(), image.size());
    src->release();
  }
  pe::image_t im;
  pe::resource_list_t list;
  // Each step runs only if the ones before succeeded, so the first error is the one reported.
  if (!e) e = pe::parse_image(image.data(), image.size(), &im);
  if (!e) e = pe::read_resources(im, &list);
  if (e) {
    tell("resources: unreadable (error %u)\n", e);
    return;
  }
  tell("resources: %u\n", unsigned(list.size()));
  for (const pe::resource_t& r : list) {
    const std::string type = id_text(r.type), name = id_text(r.name);
    tell("  %s %s (language %u): %u bytes", type.c_str(), name.c_str(), r.language, unsigned(r.bytes.size()));
    // OPTION values are shown as text. c_str stops at the first NUL, so a stored terminator is not
    // printed.
    if (type == "OPTION") tell(" \"%s\"", std::string(r.bytes.begin(), r.bytes.end()).c_str());
    tell("\n");
  }
}

}  // namespace

// Prints everything the scans find before trying to open the container. Scan problems are printed
// as text. Apart from failing to find the file or its parts, only the final open through Payload
// decides the exit code.
int cmd_inspect(int argc, char** argv) {
  cmd_args_t args;
  int code = 0;
  if (!parse_cmd_args(argc, argv, {kUsage, 1, 1, false}, &args, &code)) return code;
  const char* path = args.words[0].c_str();
  kv_mp_c mp;
  char* full;
  if (uint32_t e = path_full(&mp, nullptr, path, &full)) return fail_with(e, "finding the file");
  std::vector<scanned_part_t> parts;
  if (uint32_t e = scan_parts(ciso_platform_files(), full, &parts)) return fail_with(e, "finding the part files");
  for (const scanned_part_t& p : parts) print_part(args.words[0], p);
  scanned_media_t media;
  // The password is passed to the media scan because encrypted geometry can only be read with it.
  scan_media(ciso_platform_files(), parts, args.password, &media);
  print_media(args.words[0], parts, media);
  print_resources(parts.front());
  Payload payload;
  // Fails with exit code 1 when the reader cannot open the container, for example with a wrong or
  // missing password.
  if (uint32_t e = payload.open(path, args.password.c_str())) return fail_with(e, "opening the container");
  tell("container: opens, media %I64u bytes\n", payload.reader()->media_size());
  return 0;
}
