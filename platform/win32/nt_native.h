// The native file calls and records that <winternl.h> leaves out, and the
// small helpers the Windows file backend shares between its files.
#pragma once
#include "base/win32/windows_min.h"

#include <cstdint>

#include "base/pool.h"
#include "platform/file.h"
#include "platform/path.h"

extern "C" {
NTSTATUS NTAPI NtReadFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                          PIO_STATUS_BLOCK iosb, PVOID buffer, ULONG length,
                          PLARGE_INTEGER offset, PULONG key);
NTSTATUS NTAPI NtWriteFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc, PVOID apc_context,
                           PIO_STATUS_BLOCK iosb, const VOID* buffer, ULONG length,
                           PLARGE_INTEGER offset, PULONG key);
NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE file, HANDLE event, PIO_APC_ROUTINE apc,
                                    PVOID apc_context, PIO_STATUS_BLOCK iosb, PVOID buffer,
                                    ULONG length, FILE_INFORMATION_CLASS info_class,
                                    BOOLEAN single_entry, PUNICODE_STRING file_name,
                                    BOOLEAN restart_scan);
}

// The reparse data of a symbolic link or a mount point. The path buffer
// holds the substitute name and the print name; offsets and lengths count
// bytes from the start of the path buffer.
struct reparse_data_t {
  ULONG tag;
  USHORT data_length;  // bytes after the first 8
  USHORT reserved;
  USHORT substitute_offset;
  USHORT substitute_length;
  USHORT print_offset;
  USHORT print_length;
  // Symbolic links only: SYMLINK_FLAG_RELATIVE. Mount points have no flags
  // field and their path buffer starts here.
  ULONG flags;
  WCHAR path[1];
};
constexpr ULONG kReparseMountPoint = 0xA0000003;
constexpr ULONG kReparseSymlink = 0xA000000C;
constexpr size_t kReparseMaxBytes = 16384;
constexpr size_t kReparseHeaderBytes = 8;     // tag, data length, reserved
constexpr size_t kSymlinkPathOffset = 20;     // up to the symbolic link's path buffer
constexpr size_t kMountPointPathOffset = 16;  // up to the mount point's path buffer

// One native open: what NtCreateFile takes besides the name.
struct nt_open_t {
  ACCESS_MASK access = 0;
  ULONG share = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
  ULONG attributes = 0;
  ULONG disposition = FILE_OPEN;
  ULONG options = 0;
};

inline uint32_t nt_error(NTSTATUS status) {
  return NT_SUCCESS(status) ? 0 : RtlNtStatusToDosError(status);
}
inline HANDLE to_win(os_handle_t h) { return reinterpret_cast<HANDLE>(h); }
inline os_handle_t from_win(HANDLE h) { return reinterpret_cast<os_handle_t>(h); }

// The native name of path made absolute against the current directory.
// Errors: 0, 123, 14.
uint32_t process_native_name(malloc_i* mp, const char* path, native_name_t* out);

// Opens path (made absolute against the current directory and turned into
// its native name). *info (may be null) receives what the open did
// (FILE_CREATED, FILE_OPENED, ...). On failure *out is INVALID_HANDLE_VALUE.
// Errors: 0, 123, 14, the system's.
uint32_t nt_open_path(const char* path, const nt_open_t& how, HANDLE* out, ULONG* info);
// The same with a native name, relative to the directory root when that is
// not null.
uint32_t nt_open_name(const char16_t* nt_name, size_t units, const nt_open_t& how, HANDLE* out,
                      ULONG* info, HANDLE root = nullptr);

uint32_t nt_set_info(HANDLE h, void* data, ULONG size, FILE_INFORMATION_CLASS cls);
uint32_t nt_query_info(HANDLE h, void* data, ULONG size, FILE_INFORMATION_CLASS cls);
// Sets the delete disposition.
uint32_t nt_mark_deleted(HANDLE h);
// Sets the basic information: times of -1 and attributes of 0 stay unchanged.
uint32_t nt_set_basic(HANDLE h, int64_t creation, int64_t access, int64_t write, int64_t change,
                      ULONG attributes);
// Deletes what the handle (opened with DELETE and attribute access) names:
// sets the delete disposition and, when that is refused with access denied,
// resets the attributes to normal and tries once more. The entry goes when
// the handle closes.
uint32_t nt_delete_handle(HANDLE h);

// A listing read a buffer of entries at a time.
struct nt_listing_t {
  HANDLE handle = INVALID_HANDLE_VALUE;
  const FILE_ID_FULL_DIR_INFORMATION* next = nullptr;  // null when the buffer is used up
  bool restart = false;  // the next read starts the listing over
  unsigned char* buffer = nullptr;  // 8-byte aligned
  ULONG size = 0;
};
// The next entry, "." and ".." included. Errors: 0, 18 (no more), the
// system's.
uint32_t nt_listing_next(nt_listing_t* list, const FILE_ID_FULL_DIR_INFORMATION** out);
void nt_info_from_listing(const FILE_ID_FULL_DIR_INFORMATION* entry, file_info_t* info);
inline bool nt_is_dot_entry(const FILE_ID_FULL_DIR_INFORMATION* entry) {
  const WCHAR* n = entry->FileName;
  return n[0] == L'.' && (entry->FileNameLength == 2 ||
                          (entry->FileNameLength == 4 && n[1] == L'.'));
}

// Fills the mount-point and symbolic-link flags and the reported size from
// the attributes and the reparse tag.
void nt_apply_tag(ULONG tag, file_info_t* info);
