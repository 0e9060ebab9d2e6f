// The container reader: a random-access byte source of the media a container
// stores. Identification finds and checks the first part header; open finds
// every part, checks the media header, the tables and the header digest;
// reads return decompressed, decrypted, checked and patched media bytes
// through a cache of six blocks. One thread at a time uses a reader.
#pragma once
#include <cstddef>
#include <cstdint>

#include "container/source.h"

// Passwords for an encrypted container: asked again after every wrong one;
// null ends the attempts.
class CisoPasswordSource {
 public:
  virtual const char* next_password() = 0;

 protected:
  ~CisoPasswordSource() = default;
};

class CisoReader {
 public:
  virtual void release() = 0;
  // Errors: 11 and 1305 for format faults, 38 for a missing media header,
  // part or short read, 5 for an encrypted container without a key record,
  // password source or right password, 14, and the system's file errors. A
  // failed open leaves the reader unusable.
  virtual uint32_t open(CisoPasswordSource* passwords) = 0;
  // B * (N - 1) + L; valid after a successful open.
  virtual uint64_t media_size() const = 0;
  // Fills buf with the media bytes at offset; bytes past the media size read
  // as zeros. With buf null the blocks are only loaded and checked. Errors:
  // 11 for a block whose digest or compressed data is wrong (again on every
  // read while the block stays cached), 38, the system's read errors.
  virtual uint32_t read(uint64_t offset, void* buf, size_t len) = 0;
  // Closes every part file; each reopens on its next use.
  virtual void close_files() = 0;

 protected:
  ~CisoReader() = default;
};

// Identifies the container in the file at path (already absolute), reading
// only its first part header, through the given file access. Errors: 11 and
// 1305 for the part header, 38 for a short file or a bare part that is not
// part 0, 14, the errors of files->open.
uint32_t ciso_identify_file_with(CisoFiles* files, const char* path, CisoReader** out);
// Identifies the container in a memory block that holds it whole as part 0
// (the block must outlive the reader). Errors: 11 when no part header fits,
// 11 and 1305 for the header, 38 for a part index other than 0, 14.
uint32_t ciso_identify_memory(const void* data, size_t len, CisoReader** out);
