// Windows backend: directory listings through NtQueryDirectoryFile, a
// buffer of entries at a time.
#include <cstdlib>

#include "base/errors.h"
#include "base/str.h"
#include "platform/win32/nt_native.h"

struct dir_list_t {
  HANDLE handle;
  char* pattern;
  const FILE_ID_FULL_DIR_INFORMATION* next;  // null when the buffer is used up
  char* name;
  size_t name_cap;
  alignas(8) unsigned char buffer[0x10000];
};

namespace {

uint32_t refill(dir_list_t* list) {
  IO_STATUS_BLOCK iosb{};
  const NTSTATUS status =
      NtQueryDirectoryFile(list->handle, nullptr, nullptr, nullptr, &iosb, list->buffer,
                           sizeof list->buffer, FileIdFullDirectoryInformation, FALSE, nullptr,
                           FALSE);
  if (status == STATUS_NO_MORE_FILES) return werr::no_more_files;
  if (const uint32_t err = nt_error(status)) return err;
  if (iosb.Information == 0) return werr::no_more_files;
  list->next = reinterpret_cast<const FILE_ID_FULL_DIR_INFORMATION*>(list->buffer);
  return werr::ok;
}

const FILE_ID_FULL_DIR_INFORMATION* take(dir_list_t* list) {
  const auto* entry = list->next;
  list->next = entry->NextEntryOffset
                   ? reinterpret_cast<const FILE_ID_FULL_DIR_INFORMATION*>(
                         reinterpret_cast<const unsigned char*>(entry) + entry->NextEntryOffset)
                   : nullptr;
  return entry;
}

uint32_t set_name(dir_list_t* list, const FILE_ID_FULL_DIR_INFORMATION* entry) {
  const auto* wide = reinterpret_cast<const char16_t*>(entry->FileName);
  const size_t units = entry->FileNameLength / 2;
  const size_t need = utf16_to_utf8(nullptr, 0, wide, units) + 1;
  if (need > list->name_cap) {
    char* grown = static_cast<char*>(std::realloc(list->name, need));
    if (!grown) return werr::out_of_memory;
    list->name = grown;
    list->name_cap = need;
  }
  utf16_to_utf8(list->name, list->name_cap, wide, units);
  return werr::ok;
}

bool is_dot_entry(const char* name) {
  return name[0] == '.' && (name[1] == 0 || (name[1] == '.' && name[2] == 0));
}

void fill_info(const FILE_ID_FULL_DIR_INFORMATION* entry, file_info_t* info) {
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

}  // namespace

uint32_t dir_open(const char* path, const char* pattern, dir_list_t** out) {
  *out = nullptr;
  auto* list = static_cast<dir_list_t*>(std::calloc(1, sizeof(dir_list_t)));
  if (!list) return werr::out_of_memory;
  if (pattern && !(list->pattern = str_heap_dup(pattern))) {
    dir_close(list);
    return werr::out_of_memory;
  }
  nt_open_t how;
  how.access = FILE_LIST_DIRECTORY | FILE_READ_ATTRIBUTES | SYNCHRONIZE;
  how.options = FILE_DIRECTORY_FILE | FILE_SYNCHRONOUS_IO_NONALERT | FILE_OPEN_FOR_BACKUP_INTENT;
  const uint32_t err = nt_open_path(path, how, &list->handle, nullptr);
  if (err) {
    dir_close(list);
    return err;
  }
  *out = list;
  return werr::ok;
}

uint32_t dir_next(dir_list_t* list, dir_entry_t* entry) {
  for (;;) {
    if (!list->next)
      if (const uint32_t err = refill(list)) return err;
    const auto* raw = take(list);
    if (const uint32_t err = set_name(list, raw)) return err;
    if (is_dot_entry(list->name)) continue;
    if (list->pattern && !str_wildcard_match(list->pattern, list->name)) continue;
    entry->name = list->name;
    fill_info(raw, &entry->info);
    return werr::ok;
  }
}

void dir_close(dir_list_t* list) {
  if (!list) return;
  if (list->handle && list->handle != INVALID_HANDLE_VALUE) NtClose(list->handle);
  std::free(list->pattern);
  std::free(list->name);
  std::free(list);
}
