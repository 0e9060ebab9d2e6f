/*
 * Implements the medium: a pool of File entries, the top directory, the default root and a queue
 * of postponed reads, shared by reference count. Volume readers create entries through add_file
 * while loading or listing, and queue reads that run_queue later performs through each file's
 * volume, lowest medium offset first. open walks path parts from the default root, or from the top
 * directory when the first part names it, listing each directory on its first visit, and then
 * drains the queue. Open handles and open listings each hold one shared reference while any of
 * them exists.
 */
#include "isofs/media.h"

#include <cstdlib>
#include <new>

#include "base/errors.h"
#include "base/str.h"

namespace IsoFs {

Media::Media(ZrlesMedia* source) : source_(source) {
  const uint64_t sectors = source->size() / kSectorSize;
  // The sector count saturates at 0xFFFFFFFF so that it fits 32 bits, and capacity drops any
  // partial last sector: a 5000-byte source gives 2 sectors and a capacity of 4096.
  sector_count_ = sectors < 0xFFFFFFFFu ? static_cast<uint32_t>(sectors) : 0xFFFFFFFFu;
  info_.capacity = uint64_t{sector_count_} * kSectorSize;
}

Media* Media::create(ZrlesMedia* source) { return new (std::nothrow) Media(source); }

Media::~Media() {
  while (ji_link_t* link = ji_remove_first(&pending_)) delete reinterpret_cast<WorkLink*>(link)->item;
  if (top_) {
    ji_pos_t pos;
    for (ji_link_t* link = ji_first(&top_->children, &pos); link; link = ji_next(&pos)) {
      File* root = reinterpret_cast<ChildLink*>(link)->file;
      if (root->owns_volume) root->volume->release();
    }
  }
  if (source_) source_->release();
}

void Media::add_ref() { refs_.fetch_add(1, std::memory_order_relaxed); }

void Media::release() {
  if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
}

File* Media::add_file(File* dir, const char* name, size_t len, uint8_t type, uint64_t id) {
  // One pool block holds the File and, just past it, a copy of the name, so both live exactly as
  // long as the pool.
  void* mem = pool_.alloc(sizeof(File) + len + 1);
  if (!mem) return nullptr;
  File* file = new (mem) File();
  char* stored = reinterpret_cast<char*>(file + 1);
  str_move(stored, name, len);
  file->name = stored;
  file->media = this;
  file->node.file = file;
  file->seq = ++file_seq_;
  file->fi.fileType = type;
  file->fi.fileId = id;
  // A child inherits its parent's volume. Only the first parentless entry becomes the top; later
  // parentless entries stay unattached.
  if (dir) {
    file->volume = dir->volume;
    dir->insert_child(file);
  } else if (!top_) {
    top_ = file;
  }
  return file;
}

void Media::set_default(File* root, int64_t create_time, const char* label) {
  default_root_ = root;
  info_.createTime = create_time;
  info_.label = label;
}

namespace {
struct WorkKey {
  uint64_t offset;
  uint64_t seq;
};

// Ascending offsets; among equal offsets the later queued item comes first.
int compare_work(const void* key, const ji_link_t* element) {
  const WorkKey* k = static_cast<const WorkKey*>(key);
  const ExpandWorkState* item = reinterpret_cast<const WorkLink*>(element)->item;
  if (k->offset != item->offset) return k->offset < item->offset ? -1 : 1;
  if (k->seq != item->seq) return k->seq > item->seq ? -1 : 1;
  return 0;
}
}  // namespace

void Media::queue(ExpandWorkState* item, uint64_t offset) {
  item->offset = offset;
  // Each item gets a rising sequence number, so two items never compare equal. For example, items
  // queued with numbers 3 and 5 at offset 4096 run 5 first.
  item->seq = ++queue_seq_;
  const WorkKey key{offset, item->seq};
  ji_pos_t pos;
  ji_find(&pending_, compare_work, &key, &pos);
  ji_insert_at(&pos, &item->node.link);
}

void Media::run_queue() {
  if (!pending_) return;
  // Items are removed even when the buffer cannot be had, so the queue is always empty afterwards;
  // in that case they are deleted unrun.
  uint8_t* buffer = static_cast<uint8_t*>(std::malloc(kWorkBufferSize));
  while (ji_link_t* link = ji_remove_first(&pending_)) {
    ExpandWorkState* item = reinterpret_cast<WorkLink*>(link)->item;
    if (buffer)
      item->file->volume->expand(item, buffer, kWorkBufferSize);
    else
      delete item;
  }
  std::free(buffer);
}

void Media::list_dir(File* dir) {
  // A nonzero list_status means the directory was already handled. It is set to no_more_files
  // before listing so that any call made during the listing returns at once; a failed listing
  // replaces it with its error.
  if (dir->list_status) return;
  if (!dir->is_directory()) {
    dir->list_status = werr::invalid_parameter;
    return;
  }
  dir->list_status = werr::no_more_files;
  if (!dir->volume) return;
  bool run_now = false;
  const uint32_t status = dir->volume->list(dir, &run_now);
  if (status) dir->list_status = status;
  if (run_now) run_queue();
}

void Media::file_opened() {
  // The first open file takes one reference on the medium. The matching last release in
  // file_released drops it, which may delete the medium.
  if (open_files_.fetch_add(1, std::memory_order_acq_rel) == 0) add_ref();
}

void Media::file_released() {
  if (open_files_.fetch_sub(1, std::memory_order_acq_rel) == 1) release();
}

void Media::list_opened() {
  if (open_lists_.fetch_add(1, std::memory_order_acq_rel) == 0) add_ref();
}

void Media::list_released() {
  if (open_lists_.fetch_sub(1, std::memory_order_acq_rel) == 1) release();
}

uint32_t Media::open(void*, pin_i*, const char* const* parts, uint32_t count, ZrlesFile** file,
                     uint64_t* parent_id, const char** end_name, uint32_t* remaining) {
  File* at = default_root_;
  uint64_t parent = 0;
  uint32_t i = 0;
  uint32_t status = werr::ok;
  if (count > 0 && str_icmp_ascii(parts[0], top_->name) == 0) {
    at = top_;
    i = 1;
  }
  for (; i < count; ++i) {
    list_dir(at);
    File* child = at->find_child(parts[i]);
    if (!child) {
      // A missing last part is file_not_found; a missing earlier part is path_not_found. Both
      // leave no entry reached.
      status = i + 1 == count ? werr::file_not_found : werr::path_not_found;
      at = nullptr;
      break;
    }
    parent = at->fi.fileId;
    at = child;
    // Reaching a non-directory before the last part stops the walk on that entry, with i moved
    // past it.
    if (i + 1 < count && !at->is_directory()) {
      status = werr::path_not_found;
      ++i;
      break;
    }
  }
  if (at) run_queue();
  if (file) *file = nullptr;
  if (parent_id) *parent_id = parent;
  if (end_name) *end_name = at ? at->name : nullptr;
  // With parts a/b/c where b is a regular file, the walk stops at b with i = 2, giving end_name
  // "b" and remaining 3 - 2 = 1. On success remaining is 0.
  if (remaining) *remaining = at ? count - (status ? i : count) : 0;
  // A handle nobody receives would never be given back, so it is not counted.
  if (status == werr::ok && file) {
    file_opened();
    *file = at;
  }
  return status;
}

}  // namespace IsoFs
