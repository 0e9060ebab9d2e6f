// Windows backend: directory listings through NtQueryDirectoryFile, a
// buffer of entries at a time.
#include <cstdlib>

#include "base/errors.h"
#include "base/str.h"
#include "platform/win32/nt_native.h"

namespace {

// Each listing call fills a buffer of this many bytes (0x10000, which is 64 KiB) with as many
// whole entries as fit.
constexpr ULONG kListBufferBytes = 0x10000;

// Fetches the next batch of entries into the listing's buffer and points next at the first one.
// The end of the directory comes back as werr::no_more_files, whether the system reports it as a
// status or as an empty transfer.
uint32_t refill(nt_listing_t* list) {
  IO_STATUS_BLOCK iosb{};
  // Entries are not returned one at a time, so a single call brings a whole batch. The scan starts
  // again from the beginning only when restart is set.
  const NTSTATUS status = NtQueryDirectoryFile(
      list->handle, nullptr, nullptr, nullptr, &iosb, list->buffer, list->size,
      FileIdFullDirectoryInformation, FALSE, nullptr, list->restart ? TRUE : FALSE);
  // Restart is cleared so that later calls go on from where the previous batch ended. A caller
  // sets it again to list the directory anew.
  list->restart = false;
  if (status == STATUS_NO_MORE_FILES) return werr::no_more_files;
  if (const uint32_t err = nt_error(status)) return err;
  // A successful call that moved zero bytes also ends the listing, so next never points into stale
  // buffer contents.
  if (iosb.Information == 0) return werr::no_more_files;
  list->next = reinterpret_cast<const FILE_ID_FULL_DIR_INFORMATION*>(list->buffer);
  return werr::ok;
}

}  // namespace

// Hands out buffered entries one by one and refills the buffer once next is null. Callers loop
// until werr::no_more_files. The entry lives in the listing's buffer and is overwritten by the
// next refill.
uint32_t nt_listing_next(nt_listing_t* list, const FILE_ID_FULL_DIR_INFORMATION** out) {
  if (!list->next)
    if (const uint32_t err = refill(list)) return err;
  const auto* entry = list->next;
  // NextEntryOffset is the byte distance to the following entry. For example, 104 means the next
  // entry starts 104 bytes further on. Zero marks the buffer's last entry, which leaves next null
  // so the next call refills.
  list->next = entry->NextEntryOffset
                   ? reinterpret_cast<const FILE_ID_FULL_DIR_INFORMATION*>(
                         reinterpret_cast<const unsigned char*>(entry) + entry->NextEntryOffset)
                   : nullptr;
  *out = entry;
  return werr::ok;
}

// The info is zeroed first, so fields the listing does not carry stay zero. Times are copied as
// raw 64-bit counts.
void nt_info_from_listing(const FILE_ID_FULL_DIR_INFORMATION* entry, file_info_t* info) {
  *info = file_info_t{};
  info->attributes = entry->FileAttributes;
  info->size = static_cast<uint64_t>(entry->EndOfFile.QuadPart);
  info->allocation_size = static_cast<uint64_t>(entry->AllocationSize.QuadPart);
  info->creation_time = entry->CreationTime.QuadPart;
  info->access_time = entry->LastAccessTime.QuadPart;
  info->write_time = entry->LastWriteTime.QuadPart;
  info->change_time = entry->ChangeTime.QuadPart;
  info->file_id = static_cast<uint64_t>(entry->FileId.QuadPart);
  // A listing reports a reparse point's tag where extended-attribute sizes
  // go otherwise.
  nt_apply_tag(entry->EaSize, info);
}

// A listing, an optional wildcard pattern and a growable name buffer reused for every entry. The
// name that dir_next hands out lives in this buffer until the next call.
struct dir_list_t {
  nt_listing_t listing;
  char* pattern;
  char* name;
  size_t name_cap;
};

namespace {

// Converts the entry's UTF-16 name to UTF-8 in two passes. The first call, with no destination,
// only measures. One byte is added for the terminator, so a 5-unit ASCII name needs 6 bytes.
uint32_t set_name(dir_list_t* list, const FILE_ID_FULL_DIR_INFORMATION* entry) {
  const auto* wide = reinterpret_cast<const char16_t*>(entry->FileName);
  // FileNameLength counts bytes and the name has no terminator, so the unit count is half of it.
  const size_t units = entry->FileNameLength / 2;
  const size_t need = utf16_to_utf8(nullptr, 0, wide, units) + 1;
  // The buffer only grows. If realloc fails, the old buffer stays owned by the list.
  if (need > list->name_cap) {
    char* grown = static_cast<char*>(std::realloc(list->name, need));
    if (!grown) return werr::out_of_memory;
    list->name = grown;
    list->name_cap = need;
  }
  utf16_to_utf8(list->name, list->name_cap, wide, units);
  return werr::ok;
}

}  // namespace

// The list comes from calloc, so every pointer starts null and dir_close can free a partly built
// list on each failure path. *out is set only on success.
uint32_t dir_open(const char* path, const char* pattern, dir_list_t** out) {
  *out = nullptr;
  auto* list = static_cast<dir_list_t*>(std::calloc(1, sizeof(dir_list_t)));
  if (!list) return werr::out_of_memory;
  // The handle starts as INVALID_HANDLE_VALUE so that dir_close closes it only once an open has
  // succeeded.
  list->listing.handle = INVALID_HANDLE_VALUE;
  list->listing.size = kListBufferBytes;
  list->listing.buffer = static_cast<unsigned char*>(std::malloc(kListBufferBytes));
  // A null pattern means every name matches. A given pattern is copied onto the heap.
  if (!list->listing.buffer || (pattern && !(list->pattern = str_heap_dup(pattern)))) {
    dir_close(list);
    return werr::out_of_memory;
  }
  nt_open_t how;
  how.access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  // Backup intent lets a caller holding the backup privilege list a directory that its access
  // rights alone would not open.
  how.options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
  const uint32_t err = nt_open_path(path, how, &list->listing.handle, nullptr);
  if (err) {
    dir_close(list);
    return err;
  }
  *out = list;
  return werr::ok;
}

// Loops past "." and ".." and past names the pattern rejects. It returns the first match,
// werr::no_more_files at the end, or the first error.
uint32_t dir_next(dir_list_t* list, dir_entry_t* entry) {
  for (;;) {
    const FILE_ID_FULL_DIR_INFORMATION* raw;
    if (const uint32_t err = nt_listing_next(&list->listing, &raw)) return err;
    if (nt_is_dot_entry(raw)) continue;
    if (const uint32_t err = set_name(list, raw)) return err;
    // The pattern is compared against the converted UTF-8 name.
    if (list->pattern && !str_wildcard_match(list->pattern, list->name)) continue;
    entry->name = list->name;
    nt_info_from_listing(raw, &entry->info);
    return werr::ok;
  }
}

// Accepts null and lists that dir_open built only in part.
void dir_close(dir_list_t* list) {
  if (!list) return;
  if (list->listing.handle != INVALID_HANDLE_VALUE) NtClose(list->listing.handle);
  std::free(list->listing.buffer);
  std::free(list->pattern);
  std::free(list->name);
  std::free(list);
}
