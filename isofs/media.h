// A loaded medium: the sector source, the top directory ".$media" with the
// raw "image.iso" and one root per loaded volume, the default root, and the
// queue of postponed reads. The medium takes no locks: its user serialises
// lookups, listings and reads; only the reference counts are atomic.
#pragma once
#include <atomic>
#include <cstddef>
#include <cstdint>

#include "base/jindex.h"
#include "base/pool.h"
#include "isofs/file.h"
#include "isofs/volume.h"
#include "isofs/zrles.h"

namespace IsoFs {

constexpr uint32_t kSectorSize = 2048;
constexpr uint32_t kWorkBufferSize = 4 * kSectorSize;

class Media final : public ZrlesVolume {
 public:
  static Media* create(ZrlesMedia* source);

  void add_ref() override;
  void release() override;
  const VolumeInfo* info() override { return &info_; }
  uint32_t open(void* context, pin_i* pin, const char* const* parts, uint32_t count, ZrlesFile** file,
                uint64_t* parent_id, const char** end_name, uint32_t* remaining) override;

  // Detaches the source so that a failed load leaves it with the caller.
  void give_back_source() { source_ = nullptr; }

  kv_mp_c& pool() { return pool_; }
  uint32_t sector_count() const { return sector_count_; }
  uint32_t read_bytes(uint64_t offset, void* buffer, size_t length) {
    return source_->read(offset, buffer, length);
  }
  File* top() { return top_; }
  bool has_default_root() const { return default_root_ != nullptr; }

  // A new file named by name[0..len) in dir (none: a parentless entry) with
  // the given type and id, everything else zero. Null when memory runs out.
  File* add_file(File* dir, const char* name, size_t len, uint8_t type, uint64_t id);
  // Makes root the default root, with the volume's creation time and label.
  void set_default(File* root, int64_t create_time, const char* label);

  void queue(ExpandWorkState* item, uint64_t offset);
  void run_queue();
  // Lists the directory once (later calls do nothing).
  void list_dir(File* dir);

  void file_opened();
  void file_released();
  void list_opened();
  void list_released();

 private:
  explicit Media(ZrlesMedia* source);
  ~Media();

  std::atomic<uint32_t> refs_{1};
  std::atomic<uint32_t> open_files_{0};
  std::atomic<uint32_t> open_lists_{0};
  kv_mp_c pool_;
  ZrlesMedia* source_;
  uint32_t sector_count_ = 0;
  File* top_ = nullptr;
  File* default_root_ = nullptr;
  ji_link_t* pending_ = nullptr;
  uint64_t queue_seq_ = 0;
  uint64_t file_seq_ = 0;
  VolumeInfo info_{};
};

}  // namespace IsoFs
