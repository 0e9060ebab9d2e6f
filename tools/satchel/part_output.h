// Where `satchel pack` puts the container's parts: part 0 right after the
// stub image in the output executable (at a 32-byte boundary), every further
// part in a sibling file as the container's file output names them
// (OUT.exe.001, ...), which is where the stub looks for them.
#pragma once
#include <string>

#include "container/file_output.h"
#include "platform/handle.h"

class PackPartOutput final : public CisoOutput {
 public:
  // exe is open for writing, positioned at the end of the stub image.
  PackPartOutput(os_handle_t exe, const std::string& exe_path, uint64_t image_size)
      : exe_(exe), siblings_(exe_path.c_str()), image_size_(image_size) {}

  uint32_t begin_part(uint32_t index) override;
  uint32_t write(const void* data, size_t len) override;
  uint32_t finish() override { return siblings_.finish(); }
  uint32_t part_count() const { return parts_; }

 private:
  os_handle_t exe_;
  CisoFileOutput siblings_;
  uint64_t image_size_;
  bool in_exe_ = false;
  uint32_t parts_ = 0;
};

// The name of part index (1 and above) of the container in exe_path.
std::string part_file_name(const std::string& exe_path, uint32_t index);
