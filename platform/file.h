// Files through UTF-8 paths: opening by flags, positional reads, writes,
// sizes, time stamps, file information, directory listings and handle
// closing. Paths follow platform/path.h; a relative path resolves against
// the current directory. Every operation returns a Windows error number.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "platform/handle.h"

// Flags of file_open. Without any, the entry is opened for reading its
// attributes only, shared for reading, writing and deletion, and must exist.
namespace file_flag {
constexpr uint32_t read_data = 0x2;
constexpr uint32_t write_attributes = 0x4;  // attributes and extended attributes
constexpr uint32_t write_data = 0x8;
constexpr uint32_t deny_write = 0x20;   // others may not write
constexpr uint32_t share_write = 0x40;  // others may write even while we write
// Disposition: neither opens an existing entry; create opens or creates;
// overwrite truncates an existing file; both overwrite or create. Creating
// also asks for write access to data and attributes, overwriting for data.
constexpr uint32_t create = 0x80;
constexpr uint32_t overwrite = 0x100;
constexpr uint32_t no_buffering = 0x200;
constexpr uint32_t async = 0x400;      // an asynchronous handle
constexpr uint32_t execute = 0x800;
constexpr uint32_t open_link = 0x1000;  // the link itself, not its target
constexpr uint32_t append = 0x2000;     // writes go to the end of the file
// What extraction writes files with: overwrite or create, write data and
// attributes, shared for reading and deletion, synchronous.
constexpr uint32_t extract = 0x18C;
}  // namespace file_flag

// Opens path. When a creating open is refused with access denied (an
// existing hidden or system file would get normal attributes), the existing
// file is opened instead and, with overwrite, truncated to length 0. out may
// be null: the handle is then closed at once. On failure *out is invalid.
// Errors: 0, 14 (null path), 123 (empty or unparsable path), the system's.
uint32_t file_open(const char* path, uint32_t flags, os_handle_t* out);

// Reads up to size bytes at offset, stopping early only at the end of the
// file; *done (may be null) receives the count. Reading at or after the end
// gives 0 bytes and error 0.
uint32_t file_read_at(os_handle_t h, uint64_t offset, void* buffer, size_t size, size_t* done);
// Writes all bytes at the current position (the end for an append handle).
uint32_t file_write(os_handle_t h, const void* data, size_t size);
// The position of the end of the file.
uint32_t file_size(os_handle_t h, uint64_t* size);

// Times are 100-nanosecond ticks since 1601-01-01 UTC. Each call sets one
// time stamp and leaves the others and the attributes unchanged.
// Errors: 0, 6 (invalid handle), the system's.
uint32_t file_set_creation_time(os_handle_t h, int64_t time);
uint32_t file_set_write_time(os_handle_t h, int64_t time);

// A second handle on the same open file.
uint32_t file_duplicate(os_handle_t h, os_handle_t* out);

// Closes a handle. Null and invalid handles are ignored. A standard handle
// of the process that is a console handle but not a working console is left
// open.
uint32_t file_close(os_handle_t h);

namespace file_attr {
constexpr uint32_t read_only = 0x1;
constexpr uint32_t hidden = 0x2;
constexpr uint32_t system = 0x4;
constexpr uint32_t directory = 0x10;
constexpr uint32_t normal = 0x80;
constexpr uint32_t reparse_point = 0x400;
}  // namespace file_attr

struct file_info_t {
  uint32_t attributes = 0;
  bool directory = false;
  bool mount_point = false;  // a directory junction
  bool symlink = false;
  uint64_t size = 0;  // 0 for a directory or a link
  uint64_t allocation_size = 0;
  int64_t creation_time = 0;
  int64_t access_time = 0;
  int64_t write_time = 0;
  int64_t change_time = 0;
  uint32_t link_count = 0;  // 0 when a listing gave the record
  uint64_t file_id = 0;
};

uint32_t file_info(os_handle_t h, file_info_t* out);
// follow_links false describes a link itself.
uint32_t file_info_path(const char* path, bool follow_links, file_info_t* out);
// 0 when the path can be opened for reading attributes; *is_directory (may
// be null) tells whether it is a directory.
uint32_t file_exists(const char* path, bool* is_directory);

// Directory listings. Entries come in the system's directory order without
// "." and "..", filtered by a pattern ("?" any one character, "*" any run,
// ASCII letters case-insensitive; null matches everything). An entry's name
// stays valid until the next call.
struct dir_list_t;
struct dir_entry_t {
  const char* name = nullptr;
  file_info_t info;
};
uint32_t dir_open(const char* path, const char* pattern, dir_list_t** out);
// Errors: 0, 18 (no more entries), the system's.
uint32_t dir_next(dir_list_t* list, dir_entry_t* entry);
void dir_close(dir_list_t* list);
