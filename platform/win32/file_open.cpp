// Windows backend: opening a file by the caller's flags through one native
// open.
#include "base/errors.h"
#include "base/str.h"
#include "platform/win32/nt_native.h"

namespace {

constexpr ULONG kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
constexpr ACCESS_MASK kWriteAttributes = FILE_WRITE_ATTRIBUTES | FILE_WRITE_EA;

// Turns file_flag bits into NtCreateFile parameters. It starts from synchronous, fully shared
// access to attributes and extended attributes, then adds or removes rights bit by bit.
nt_open_t open_for_flags(uint32_t flags) {
  using namespace file_flag;
  nt_open_t how;
  how.access = SYNCHRONIZE | READ_CONTROL | FILE_READ_ATTRIBUTES | FILE_READ_EA;
  how.options = FILE_SYNCHRONOUS_IO_NONALERT;
  how.share = kShareAll;
  if (flags & read_data) how.access |= FILE_READ_DATA;
  if (flags & write_attributes) how.access |= kWriteAttributes;
  if (flags & write_data) how.access |= FILE_WRITE_DATA;
  // The two bits give four dispositions. Neither opens an existing file. Create opens or creates.
  // Overwrite replaces an existing file and fails if there is none. Both together replace or
  // create.
  switch (flags & (create | overwrite)) {
    case 0:
      how.disposition = FILE_OPEN;
      break;
    case create:
      how.disposition = FILE_OPEN_IF;
      how.access |= kWriteAttributes | FILE_WRITE_DATA;
      break;
    case overwrite:
      how.disposition = FILE_OVERWRITE;
      how.access |= FILE_WRITE_DATA;
      break;
    default:
      how.disposition = FILE_OVERWRITE_IF;
      how.access |= kWriteAttributes | FILE_WRITE_DATA;
      break;
  }
  // Attributes are given only when the call may create or replace a file. A plain open keeps the
  // file's own attributes.
  if (how.disposition != FILE_OPEN) how.attributes = FILE_ATTRIBUTE_NORMAL;
  if (flags & deny_write) how.share &= ~FILE_SHARE_WRITE;
  // Any write-type flag without share_write assigns read-and-delete sharing outright, which
  // replaces whatever deny_write left.
  if (!(flags & share_write) && (flags & (write_data | create | overwrite | append)))
    how.share = FILE_SHARE_READ | FILE_SHARE_DELETE;
  if (flags & no_buffering) how.options |= FILE_NO_INTERMEDIATE_BUFFERING;
  if (flags & async) {
    how.access &= ~SYNCHRONIZE;
    how.options &= ~FILE_SYNCHRONOUS_IO_NONALERT;
  }
  if (flags & execute) how.access |= FILE_EXECUTE;
  if (flags & open_link) how.options |= FILE_OPEN_REPARSE_POINT;
  // Append replaces both data rights with append-only access, so a read_data request is dropped as
  // well.
  if (flags & append) {
    how.access &= ~(FILE_READ_DATA | FILE_WRITE_DATA);
    how.access |= FILE_APPEND_DATA;
  }
  return how;
}

// Overwriting an existing hidden or system file with normal attributes is
// refused; such a file is opened as it is and emptied instead.
uint32_t open_existing_hidden(const native_name_t& name, nt_open_t how, bool truncate,
                              HANDLE* out) {
  how.disposition = FILE_OPEN;
  how.attributes = FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
  uint32_t err = nt_open_name(name.nt(), name.nt_units, how, out, nullptr);
  // Without truncate, which is the create-but-not-overwrite case, the existing file is returned as
  // it is.
  if (err || !truncate) return err;
  // A zeroed end-of-file record sets the length to 0.
  FILE_END_OF_FILE_INFORMATION eof{};
  err = nt_set_info(*out, &eof, sizeof eof, FileEndOfFileInformation);
  if (err) {
    // On failure the handle is closed so the caller receives none.
    NtClose(*out);
    *out = INVALID_HANDLE_VALUE;
  }
  return err;
}

}  // namespace

// With a null out, the file is opened and closed straight away, which is enough to create it. A
// null path returns werr::out_of_memory, and an empty path returns werr::invalid_name.
uint32_t file_open(const char* path, uint32_t flags, os_handle_t* out) {
  if (out) *out = kInvalidHandle;
  if (!path) return werr::out_of_memory;
  if (!*path) return werr::invalid_name;
  kv_mp_c mp;
  native_name_t name;
  uint32_t err = process_native_name(&mp, path, &name);
  if (err) return err;
  const nt_open_t how = open_for_flags(flags);
  HANDLE h;
  err = nt_open_name(name.nt(), name.nt_units, how, &h, nullptr);
  // The hidden-or-system retry runs only for access denied when creation was requested.
  if (err == werr::access_denied && (flags & file_flag::create))
    err = open_existing_hidden(name, how, flags & file_flag::overwrite, &h);
  if (err) return err;
  if (out)
    *out = from_win(h);
  else
    NtClose(h);
  return werr::ok;
}
