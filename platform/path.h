// Path grammar, normalisation, joining and native NT names for UTF-8 paths.
//
// Both "\" and "/" separate components; every path made here uses "\". A
// path starts with one of these roots:
//   drive    "C:" (root length 2), absolute when a separator follows;
//   rooted   one leading separator (root length 0), absolute, no drive;
//   network  "\\server\share" (the root covers both names), absolute; device
//            paths "\\.\name" and verbatim paths "\\?\name" parse this way
//            with "." or "?" as the server name;
//   native   "\\=\" followed by an NT object name (root length 3: the two
//            separators and "="), absolute;
//   none     a relative path.
// Two leading separators that do not continue as one of these roots make the
// path invalid (error 123).
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"

enum class path_root { none, drive, rooted, network, native };

struct parsed_path_t {
  path_root root = path_root::none;
  bool absolute = false;
  size_t root_len = 0;
  // Everything up to and including the last separator after the root (the
  // root length when there is none).
  size_t dir_len = 0;
  // The last "." of the name unless it is the name's first character; the
  // path length when there is none.
  size_t ext_pos = 0;
  size_t length = 0;
};

// Errors: 0, 123 (invalid root). A null path parses as the empty one.
uint32_t path_parse(const char* path, parsed_path_t* out);

// Normalises a path: roots use backslashes, an absolute root is followed by
// one backslash (a network or device root only when the path goes on after
// it, so that "\\.\C:" still names the volume), runs of separators collapse,
// "." components go and a component of n dots removes the n - 1 components
// before it. Climbing above the start is dropped for absolute paths and kept
// as leading ".." components for relative ones. No trailing separator except
// after the root. A relative path that reduces to nothing becomes ".", and
// one that would start with a drive-like name ("a\..\C:x") gets ".\" in
// front so that it stays relative.
// Errors: 0, 123, 14 (*out null).
uint32_t path_normalize(malloc_i* mp, const char* path, char** out);

// Joins directory and name with exactly one backslash: separators that end
// the directory or start the name are absorbed. An empty directory gives the
// name unchanged. Null when the allocation fails.
char* path_join(malloc_i* mp, const char* dir, const char* name);

// What relative paths resolve against. current_dir must be absolute. For a
// drive-relative path on another drive, drive_dir (may be null) gives that
// drive's current directory on mp, or null when it is unknown, in which case
// the drive's root is used.
struct path_context_t {
  const char* current_dir = nullptr;
  char* (*drive_dir)(void* arg, malloc_i* mp, char drive) = nullptr;
  void* arg = nullptr;
};

// Makes path absolute and normalises it. An empty path counts as ".". A
// relative path is resolved against base_dir (itself made absolute against
// the current directory) or, without one, the current directory.
// Errors: 0, 123 (unparsable path or base, no absolute current directory),
// 14 (*out null).
uint32_t path_make_absolute(malloc_i* mp, const path_context_t* ctx, const char* base_dir,
                            const char* path, char** out);

// The NT object name of a path, for the native file calls. text holds "\\="
// and the NT name after it, so that it is also usable wherever a path is
// accepted; nt() is the NT name itself.
struct native_name_t {
  char16_t* text = nullptr;
  size_t nt_units = 0;  // length of the NT name in 16-bit units
  const char16_t* nt() const { return text + 3; }
  uint16_t nt_bytes() const { return static_cast<uint16_t>(nt_units * 2); }
};

// The longest NT name: its byte length must fit a 16-bit count.
constexpr size_t kMaxNativeNameUnits = 0xFFFF / 2;

// The path is made absolute, then a drive path gets "\??\" in front, the
// device and verbatim prefixes become "\??\", the native prefix "\\=\"
// becomes "\", another network path "\\server\share" becomes
// "\??\UNC\server\share", and a rooted path is used as it is.
// Errors: 0, 123 (unparsable, or longer than kMaxNativeNameUnits), 14.
uint32_t path_native_name(malloc_i* mp, const path_context_t* ctx, const char* path,
                          native_name_t* out);
