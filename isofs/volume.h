// What the medium asks of a volume reader, and the deferred work items that
// readers queue on the medium to be done in ascending disk order.
#pragma once
#include <cstdint>

#include "base/jindex.h"

namespace IsoFs {

class File;
class Media;
struct ExpandWorkState;

struct WorkLink {
  ji_link_t link;
  ExpandWorkState* item;
};

// A read postponed until the pending work queue runs: the file it is for and
// the medium byte offset it will read, which orders the queue.
struct ExpandWorkState {
  explicit ExpandWorkState(File* for_file) : file(for_file) { node.item = this; }
  virtual ~ExpandWorkState() = default;

  WorkLink node{};
  File* file;
  uint64_t offset = 0;
  uint64_t seq = 0;  // queue order among equal offsets
};

class Volume {
 public:
  Volume(Media* media, uint32_t sector_size) : media_(media), sector_size_(sector_size) {}
  virtual void release() = 0;
  // Performs one work item with a scratch buffer of 4 sectors; the reader
  // disposes of the item (deletes or re-queues it).
  virtual void expand(ExpandWorkState* item, uint8_t* buffer, uint32_t buffer_size) = 0;
  // Reads the directory's entries and creates their files. The result is
  // recorded as the directory's listing status; *run_now asks for the
  // pending queue to run at once.
  virtual uint32_t list(File* dir, bool* run_now) = 0;

 protected:
  virtual ~Volume() = default;

  Media* media_;
  uint32_t sector_size_;
};

}  // namespace IsoFs
