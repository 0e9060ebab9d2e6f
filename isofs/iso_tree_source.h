// Feeding the image writer from a directory on disk: the entries under a
// folder become the writer's tree, and a reader hands their bytes over
// while the image is written.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/pool.h"
#include "isofs/iso_writer.h"
#include "platform/handle.h"

namespace IsoFs {

// Supplies the bytes of files added by add_tree; pass it as the writer's
// read function with the IsoTreeReader as context. It keeps the current
// file open between calls.
class IsoTreeReader {
 public:
  IsoTreeReader() = default;
  IsoTreeReader(const IsoTreeReader&) = delete;
  IsoTreeReader& operator=(const IsoTreeReader&) = delete;
  ~IsoTreeReader();

  // Adds every file and directory under path (recursively) to dir, with its
  // write time. Symbolic links and mount points are left out: the image
  // holds no links, and following them could leave the tree or loop.
  // Errors: 0, 14, the file system's.
  uint32_t add_tree(IsoImageWriter* writer, IsoNode* dir, const char* path);

  // The writer's read function. A file that ends before the size it had
  // when it was added fails with 38.
  static uint32_t read(void* context, void* user, uint64_t offset, void* buffer, size_t size);

 private:
  kv_mp_c pool_;  // the paths of the files added
  const char* open_path_ = nullptr;
  os_handle_t handle_ = kInvalidHandle;
};

}  // namespace IsoFs
