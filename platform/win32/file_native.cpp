// Windows backend: the native open and the information calls the file
// operations share.
#include "base/errors.h"
#include "platform/win32/nt_native.h"

// Opens a counted UTF-16 name, which needs no terminator. The name is taken relative to root when
// root is given and as a full native name otherwise. The lookup ignores case. *out stays
// INVALID_HANDLE_VALUE on failure.
uint32_t nt_open_name(const char16_t* nt_name, size_t units, const nt_open_t& how, HANDLE* out,
                      ULONG* info, HANDLE root) {
  *out = INVALID_HANDLE_VALUE;
  UNICODE_STRING name;
  name.Buffer = const_cast<PWSTR>(reinterpret_cast<const wchar_t*>(nt_name));
  // UNICODE_STRING lengths are in bytes, so 10 units give 20. The USHORT field holds at most 65535
  // bytes.
  name.Length = static_cast<USHORT>(units * 2);
  name.MaximumLength = name.Length;
  OBJECT_ATTRIBUTES attrs;
  InitializeObjectAttributes(&attrs, &name, OBJ_CASE_INSENSITIVE, root, nullptr);
  IO_STATUS_BLOCK iosb{};
  HANDLE h = nullptr;
  const NTSTATUS status = NtCreateFile(&h, how.access, &attrs, &iosb, nullptr, how.attributes,
                                       how.share, how.disposition, how.options, nullptr, 0);
  // This is written whether or not the open succeeded. For a create it carries the action the
  // system took.
  if (info) *info = static_cast<ULONG>(iosb.Information);
  if (!NT_SUCCESS(status)) return nt_error(status);
  *out = h;
  return werr::ok;
}

// Turns a narrow path into a native name against the process's current directories. The converted
// name is held by the local allocator only while the open runs.
uint32_t nt_open_path(const char* path, const nt_open_t& how, HANDLE* out, ULONG* info) {
  *out = INVALID_HANDLE_VALUE;
  kv_mp_c mp;
  native_name_t name;
  const uint32_t err = process_native_name(&mp, path, &name);
  if (err) return err;
  return nt_open_name(name.nt(), name.nt_units, how, out, info);
}

uint32_t nt_set_info(HANDLE h, void* data, ULONG size, FILE_INFORMATION_CLASS cls) {
  IO_STATUS_BLOCK iosb{};
  return nt_error(NtSetInformationFile(h, &iosb, data, size, cls));
}

uint32_t nt_query_info(HANDLE h, void* data, ULONG size, FILE_INFORMATION_CLASS cls) {
  IO_STATUS_BLOCK iosb{};
  return nt_error(NtQueryInformationFile(h, &iosb, data, size, cls));
}

// Sets the delete disposition, so the entry is removed once its last handle closes.
uint32_t nt_mark_deleted(HANDLE h) {
  FILE_DISPOSITION_INFORMATION disposition{};
  disposition.DoDeleteFile = TRUE;
  return nt_set_info(h, &disposition, sizeof disposition, FileDispositionInformation);
}

uint32_t nt_set_basic(HANDLE h, int64_t creation, int64_t access, int64_t write, int64_t change,
                      ULONG attributes) {
  FILE_BASIC_INFORMATION basic{};
  basic.CreationTime.QuadPart = creation;
  basic.LastAccessTime.QuadPart = access;
  basic.LastWriteTime.QuadPart = write;
  basic.ChangeTime.QuadPart = change;
  basic.FileAttributes = attributes;
  return nt_set_info(h, &basic, sizeof basic, FileBasicInformation);
}

// Only werr::access_denied leads to the attribute reset and a second attempt. Any other result,
// success included, is returned as it is.
uint32_t nt_delete_handle(HANDLE h) {
  uint32_t err = nt_mark_deleted(h);
  if (err != werr::access_denied) return err;
  // A read-only entry refuses deletion until its attributes are reset.
  err = nt_set_basic(h, -1, -1, -1, -1, FILE_ATTRIBUTE_NORMAL);
  return err ? err : nt_mark_deleted(h);
}

// Derives the directory, mount-point and symlink flags. The tag counts only when the reparse-point
// attribute is set, so a tag beside a plain file yields neither link flag.
void nt_apply_tag(ULONG tag, file_info_t* info) {
  const bool reparse = info->attributes & file_attr::reparse_point;
  info->directory = info->attributes & file_attr::directory;
  info->mount_point = reparse && tag == kReparseMountPoint;
  info->symlink = reparse && tag == kReparseSymlink;
  // For example, a directory symlink reports directory and symlink both set, with size 0.
  if (info->directory || info->symlink) info->size = 0;
}
