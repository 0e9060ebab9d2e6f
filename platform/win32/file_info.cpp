// Windows backend: file information from a handle or a path.
#include "base/errors.h"
#include "platform/win32/nt_native.h"

// *out is zeroed first, so every failure leaves an empty record. The basic and standard queries
// must succeed; the id and tag queries may fail and then count as 0.
uint32_t file_info(os_handle_t h, file_info_t* out) {
  *out = file_info_t{};
  const HANDLE win = to_win(h);
  FILE_BASIC_INFORMATION basic{};
  FILE_STANDARD_INFORMATION standard{};
  FILE_INTERNAL_INFORMATION internal{};
  // If either required query fails, its error is returned and *out stays zeroed.
  uint32_t err = nt_query_info(win, &basic, sizeof basic, FileBasicInformation);
  if (!err) err = nt_query_info(win, &standard, sizeof standard, FileStandardInformation);
  if (err) return err;
  // Not every file system gives ids or tags; the record then lacks them.
  if (nt_query_info(win, &internal, sizeof internal, FileInternalInformation))
    internal.IndexNumber.QuadPart = 0;
  FILE_ATTRIBUTE_TAG_INFORMATION tag{};
  // When the tag query fails, tag 0 is passed to nt_apply_tag.
  if (nt_query_info(win, &tag, sizeof tag, FileAttributeTagInformation)) tag.ReparseTag = 0;
  out->attributes = basic.FileAttributes;
  // EndOfFile is the byte length; AllocationSize is the space the file takes on disk.
  out->size = static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  out->allocation_size = static_cast<uint64_t>(standard.AllocationSize.QuadPart);
  out->creation_time = basic.CreationTime.QuadPart;
  out->access_time = basic.LastAccessTime.QuadPart;
  out->write_time = basic.LastWriteTime.QuadPart;
  out->change_time = basic.ChangeTime.QuadPart;
  out->link_count = standard.NumberOfLinks;
  out->file_id = static_cast<uint64_t>(internal.IndexNumber.QuadPart);
  nt_apply_tag(tag.ReparseTag, out);
  return werr::ok;
}

uint32_t file_info_path(const char* path, bool follow_links, file_info_t* out) {
  *out = file_info_t{};
  os_handle_t h;
  // open_link opens the link itself rather than its target, so with follow_links false the record
  // describes the link. The handle is closed whether or not file_info succeeds.
  uint32_t err = file_open(path, follow_links ? 0 : file_flag::open_link, &h);
  if (err) return err;
  err = file_info(h, out);
  file_close(h);
  return err;
}
