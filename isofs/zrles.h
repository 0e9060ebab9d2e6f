// The read-only tree that a loaded medium presents to its consumers (the
// protocol bridge and the extraction), and the sector source it is read from.
// Interfaces keep explicit reference counts; every operation that can fail
// returns a Windows error number.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pin.h"

class CisoPasswordSource;

namespace file_type {
constexpr uint8_t regular = 1;
constexpr uint8_t directory = 2;
constexpr uint8_t symlink = 3;
}  // namespace file_type

// What info() returns for a file and what an enumeration offers. Times are
// 100-nanosecond ticks since 1601-01-01 UTC, 0 when unknown.
struct FileInfo {
  uint8_t fileType;
  uint8_t fileFlags;  // passed on unchanged to protocol clients
  uint64_t fileId;    // unique within the medium
  uint64_t fileSize;
  int64_t createTime;
  int64_t writeTime;
  const char* linkData;  // a symbolic link's target, or null
};

struct VolumeInfo {
  uint8_t uuid[16];  // always zero
  uint64_t id64;     // always zero
  int64_t createTime;
  uint64_t capacity;  // bytes
  const char* label;  // the default volume's label, or null
};

// A random-access byte source of the medium's sectors.
class ZrlesMedia {
 public:
  virtual void release() = 0;
  virtual uint32_t open(CisoPasswordSource* passwords) = 0;
  virtual uint64_t size() = 0;
  // Fills the whole buffer from offset or returns an error number.
  virtual uint32_t read(uint64_t offset, void* buffer, size_t length) = 0;
  virtual void close_files() = 0;

 protected:
  ~ZrlesMedia() = default;
};

// Returns true to take the entry and be offered the next one, false to stop
// (the same entry is then offered first on the next call). The pointers stay
// valid while the medium lives.
using zrles_list_callback_t = bool (*)(void* context, const FileInfo* info, const char* name);

class ZrlesList {
 public:
  virtual void release() = 0;
  virtual void next(pin_i* pin, zrles_list_callback_t callback, void* context) = 0;

 protected:
  ~ZrlesList() = default;
};

class ZrlesFile {
 public:
  // Gives the handle back; the file itself lives as long as the medium.
  virtual void release() = 0;
  // A new enumeration of the children (empty for a non-directory); null when
  // memory runs out.
  virtual ZrlesList* list() = 0;
  virtual const FileInfo* info() = 0;
  // Reads up to length bytes at offset; *done receives the bytes placed,
  // also when an error is returned. At or past the end: 0 bytes, success.
  virtual uint32_t read(pin_i* pin, uint64_t offset, void* buffer, size_t length, size_t* done) = 0;

 protected:
  ~ZrlesFile() = default;
};

class ZrlesVolume {
 public:
  virtual void add_ref() = 0;
  virtual void release() = 0;
  virtual const VolumeInfo* info() = 0;
  // Resolves a path given as UTF-8 name parts (zero parts: the default root;
  // a first part ".$media" starts at the medium's top directory). Every out
  // pointer may be null. Errors: 0, 2 (last part missing), 3 (an earlier
  // part missing or not a directory).
  virtual uint32_t open(void* context, pin_i* pin, const char* const* parts, uint32_t count,
                        ZrlesFile** file, uint64_t* parent_id, const char** end_name,
                        uint32_t* remaining) = 0;

 protected:
  ~ZrlesVolume() = default;
};

// Loads the medium stored in *source. On success *out holds the medium, which
// owns the source, and *source is cleared; on failure *out is null and the
// caller keeps the source. Errors: 0, 11 (no usable volume), 14, and the
// source's own read errors.
uint32_t load_file_set(ZrlesVolume** out, ZrlesMedia** source);
