// Windows backend: symbolic links as reparse points set on an entry created
// without following links, and the fix-up that makes a link's
// file-or-directory kind match its target's.
#include <atomic>
#include <cstring>

#include "base/errors.h"
#include "base/format.h"
#include "base/str.h"
#include "platform/file_tree.h"
#include "platform/full_path.h"
#include "platform/link_target.h"
#include "platform/symlink.h"
#include "platform/win32/nt_native.h"

#include <winioctl.h>

namespace {

// Set once the privilege has been requested, whatever the request returned. It is shared by all
// threads.
std::atomic<bool> g_link_privilege{false};

// Making links needs the privilege; once asked for, it stays enabled.
void enable_link_privilege_once() {
  // Two threads arriving together may both make the request before either one stores the flag.
  if (g_link_privilege.load(std::memory_order_acquire)) return;
  enable_privilege("SeCreateSymbolicLinkPrivilege");
  g_link_privilege.store(true, std::memory_order_release);
}

// A reparse buffer and its byte size. The memory belongs to the allocator that made it.
struct reparse_t {
  void* data = nullptr;
  ULONG size = 0;
};

// Lays out symlink reparse data: the fixed header fields, then the substitute name immediately
// followed by the print name, both UTF-16 without terminators. For example, a 10-unit substitute
// and an 8-unit print name give 20 and 16 bytes, print_offset 20 and a total of kSymlinkPathOffset
// + 36.
uint32_t build_reparse(malloc_i* mp, const link_target_t& target, reparse_t* out) {
  const char16_t* sub = mp_narrow_to_wide(mp, target.substitute);
  const char16_t* print = mp_narrow_to_wide(mp, target.print);
  if (!sub || !print) return werr::out_of_memory;
  const size_t sub_bytes = wstr_len(sub) * 2, print_bytes = wstr_len(print) * 2;
  const size_t total = kSymlinkPathOffset + sub_bytes + print_bytes;
  // Bounding the total by kReparseMaxBytes also keeps the lengths stored in USHORT fields.
  if (total > kReparseMaxBytes) return werr::invalid_parameter;
  auto* data = static_cast<reparse_data_t*>(mp->alloc(total));
  if (!data) return werr::out_of_memory;
  data->tag = kReparseSymlink;
  // data_length counts only the bytes after the header.
  data->data_length = static_cast<USHORT>(total - kReparseHeaderBytes);
  data->substitute_offset = 0;
  data->substitute_length = static_cast<USHORT>(sub_bytes);
  data->print_offset = static_cast<USHORT>(sub_bytes);
  data->print_length = static_cast<USHORT>(print_bytes);
  // The relative flag has the system resolve the substitute against the link's own directory.
  data->flags = target.relative ? SYMLINK_FLAG_RELATIVE : 0;
  auto* path = reinterpret_cast<char*>(data) + kSymlinkPathOffset;
  std::memcpy(path, sub, sub_bytes);
  std::memcpy(path + sub_bytes, print, print_bytes);
  out->data = data;
  out->size = static_cast<ULONG>(total);
  return werr::ok;
}

// Where the link's target is, for looking at it: a relative target lies in
// the link's directory; an absolute one is a native name.
char* target_path(malloc_i* mp, const char* link_full, const char* substitute, bool relative) {
  if (!relative) return mp_fmt_narrow(mp, "\\\\=%s", substitute);
  // A relative target is joined onto the first dir_len characters of the link's full path, which
  // is its directory part.
  parsed_path_t info;
  if (path_parse(link_full, &info)) return nullptr;
  char* parent = mp_dup(mp, link_full, info.dir_len);
  return parent ? path_join(mp, parent, substitute) : nullptr;
}

// Uses the caller's handle when it is neither null nor invalid. Otherwise it creates a new entry
// of the requested kind without following links. Only a handle created here is closed here.
uint32_t make_link(const char* link_full, HANDLE existing, bool is_dir, const reparse_t& reparse) {
  HANDLE h = existing;
  const bool create = existing == INVALID_HANDLE_VALUE || existing == nullptr;
  if (create) {
    nt_open_t how;
    how.access = DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES | FILE_WRITE_DATA |
                 SYNCHRONIZE;
    how.attributes = FILE_ATTRIBUTE_NORMAL;
    how.disposition = FILE_CREATE;
    // FILE_CREATE fails when the name already exists, so no existing entry is replaced. The
    // directory option decides the kind of link.
    how.options = FILE_OPEN_REPARSE_POINT | FILE_SYNCHRONOUS_IO_NONALERT |
                  (is_dir ? FILE_DIRECTORY_FILE : FILE_NON_DIRECTORY_FILE);
    if (const uint32_t err = nt_open_path(link_full, how, &h, nullptr)) return err;
  }
  IO_STATUS_BLOCK iosb{};
  const uint32_t err = nt_error(NtFsControlFile(h, nullptr, nullptr, nullptr, &iosb,
                                                FSCTL_SET_REPARSE_POINT, reparse.data,
                                                reparse.size, nullptr, 0));
  if (create) {
    if (err) nt_mark_deleted(h);  // no half-made link stays behind
    NtClose(h);
  }
  return err;
}

// Reads the link's reparse data and whether the link is a directory link.
uint32_t read_link(malloc_i* mp, const char* link_full, reparse_t* out, bool* is_dir) {
  nt_open_t how;
  how.access = FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  how.options = FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT |
                FILE_SYNCHRONOUS_IO_NONALERT;
  HANDLE h;
  uint32_t err = nt_open_path(link_full, how, &h, nullptr);
  if (err) return err;
  FILE_BASIC_INFORMATION basic{};
  err = nt_query_info(h, &basic, sizeof basic, FileBasicInformation);
  *is_dir = basic.FileAttributes & FILE_ATTRIBUTE_DIRECTORY;
  out->data = mp->alloc(kReparseMaxBytes);
  if (!err && !out->data) err = werr::out_of_memory;
  IO_STATUS_BLOCK iosb{};
  if (!err)
    err = nt_error(NtFsControlFile(h, nullptr, nullptr, nullptr, &iosb, FSCTL_GET_REPARSE_POINT,
                                   nullptr, 0, out->data, kReparseMaxBytes));
  NtClose(h);
  out->size = static_cast<ULONG>(iosb.Information);
  // The data must at least cover the fixed fields and carry the symlink tag. Anything else, a
  // junction for example, gives werr::invalid_parameter.
  if (!err && (out->size < kSymlinkPathOffset ||
               static_cast<reparse_data_t*>(out->data)->tag != kReparseSymlink))
    err = werr::invalid_parameter;
  return err;
}

// The substitute name stored in a symbolic link's reparse data.
char* substitute_of(malloc_i* mp, const reparse_t& reparse) {
  // substitute_offset counts from the start of the path area. The range is checked against the
  // bytes actually read, and a range that overruns them yields null.
  const auto* data = static_cast<const reparse_data_t*>(reparse.data);
  const size_t start = kSymlinkPathOffset + data->substitute_offset;
  if (start + data->substitute_length > reparse.size) return nullptr;
  const auto* bytes = static_cast<const char*>(reparse.data) + start;
  const auto* name = reinterpret_cast<const char16_t*>(bytes);
  return mp_wide_to_narrow(mp, name, data->substitute_length / 2);
}

}  // namespace

// Builds the substitute and print names, resolves the link's full path and looks at the target to
// choose the link's kind. *relative reports whether the target was stored relative.
uint32_t create_symbolic_link(const char* link_path, os_handle_t existing, const char* target,
                              bool* relative) {
  if (relative) *relative = false;
  enable_link_privilege_once();
  kv_mp_c mp;
  link_target_t names;
  uint32_t err = link_target_names(&mp, target, &names);
  if (err) return err;
  if (relative) *relative = names.relative;
  char* full;
  if ((err = path_full(&mp, nullptr, link_path, &full))) return err;
  const char* where = target_path(&mp, full, names.substitute, names.relative);
  if (!where) return werr::out_of_memory;
  file_info_t info;
  // A target that cannot be looked up counts as a file, so a missing target gives a file link.
  const bool is_dir = !file_info_path(where, false, &info) && info.directory;
  reparse_t reparse;
  if ((err = build_reparse(&mp, names, &reparse))) return err;
  return make_link(full, to_win(existing), is_dir, reparse);
}

// Reads a stored link and resolves its target. When the two kinds differ, it deletes the link and
// recreates it with the target's kind. If they already match, it returns werr::ok and changes
// nothing.
uint32_t fix_symbolic_link(const char* link_path) {
  kv_mp_c mp;
  char* full;
  uint32_t err = path_full(&mp, nullptr, link_path, &full);
  if (err) return err;
  reparse_t reparse;
  bool link_is_dir = false;
  if ((err = read_link(&mp, full, &reparse, &link_is_dir))) return err;
  const bool relative = static_cast<reparse_data_t*>(reparse.data)->flags & SYMLINK_FLAG_RELATIVE;
  const char* sub = substitute_of(&mp, reparse);
  const char* where = sub ? target_path(&mp, full, sub, relative) : nullptr;
  // A null substitute means the bounds check on the reparse data failed. Otherwise a null path
  // means the allocation failed.
  if (!where) return sub ? werr::out_of_memory : werr::invalid_parameter;
  file_info_t info;
  if ((err = file_info_path(where, false, &info))) return err;
  if (info.symlink) return werr::broken_pipe;  // the target is itself a link
  if (info.directory == link_is_dir) return werr::ok;
  if ((err = delete_entry(full))) return err;
  // The same reparse data is reused, so the new link keeps its substitute, print name and relative
  // flag.
  return make_link(full, INVALID_HANDLE_VALUE, info.directory, reparse);
}
