// The payload the inspecting commands work on: the container in a stub, a
// bare container file or a part set, opened with an optional password, and
// the volume of its medium when one is wanted.
#pragma once
#include <cstdint>

#include "container/reader.h"
#include "isofs/zrles.h"
#include "tools/satchel/progress.h"

class Payload {
 public:
  Payload() = default;
  Payload(const Payload&) = delete;
  Payload& operator=(const Payload&) = delete;
  ~Payload();

  // Finds and opens the container in path; password may be null or empty.
  // Errors: the reader's identification and open errors (5 for an
  // encrypted container without the right password).
  uint32_t open(const char* path, const char* password);
  // Loads the volume of the opened container's medium; reads from it move
  // bar (may be null). Errors: 11 when the medium holds no usable volume,
  // 14, the reader's read errors.
  uint32_t load(ProgressBar* bar = nullptr);

  // Opens a path of the loaded volume: names separated by "/" or "\\", no
  // names for the default root, a first name ".$media" for the medium's top
  // directory. Errors: 2 (last name missing), 3 (an earlier one missing or
  // not a directory), 14.
  uint32_t open_path(const char* path, ZrlesFile** out);

  // Valid after open; owned by the payload (by its volume after load).
  CisoReader* reader() const { return reader_; }
  // Valid after load.
  ZrlesVolume* volume() const { return volume_; }

 private:
  CisoReader* reader_ = nullptr;
  ZrlesMedia* media_ = nullptr;    // wraps reader_ once made
  ZrlesVolume* volume_ = nullptr;  // owns media_ once loaded
};
