// Writer output to files: part 0 at the given path, part k (k >= 1) beside
// it as "<path>.<k>" with k in at least three digits, which is where a
// reader looks for sibling parts.
#pragma once
#include <cstdint>

#include "container/writer.h"
#include "platform/handle.h"

class CisoFileOutput final : public CisoOutput {
 public:
  // path must outlive the output.
  explicit CisoFileOutput(const char* path) : path_(path) {}
  ~CisoFileOutput();
  CisoFileOutput(const CisoFileOutput&) = delete;
  CisoFileOutput& operator=(const CisoFileOutput&) = delete;

  // Creates or overwrites the part's file. Errors of the file system, 14.
  uint32_t begin_part(uint32_t index) override;
  uint32_t write(const void* data, size_t len) override;
  // Closes the last file; its close error, if any.
  uint32_t finish() override;

 private:
  const char* path_;
  os_handle_t h_ = kInvalidHandle;
};
