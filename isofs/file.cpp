/*
 * Implements a medium's entries: a directory's child index, ordered by case-insensitive Unicode
 * name and then by creation sequence; extent chains that map a file's bytes to sectors; and an
 * enumeration that walks the index. list() has the medium list the directory first, then counts
 * each enumeration with the medium until its release.
 */
#include "isofs/file.h"

#include <cstring>
#include <new>

#include "base/errors.h"
#include "base/str.h"
#include "isofs/media.h"

namespace IsoFs {

namespace {
struct ChildKey {
  const char* name;
  uint64_t seq;
};

// Sound because the index link is ChildLink's first member, so a link's address is its record's.
const File* child_of(const ji_link_t* link) { return reinterpret_cast<const ChildLink*>(link)->file; }

int compare_name(const void* key, const ji_link_t* element) {
  return str_icmp_unicode(static_cast<const char*>(key), child_of(element)->name);
}

// Names case-insensitively, then creation order among equal names.
int compare_child(const void* key, const ji_link_t* element) {
  const ChildKey* k = static_cast<const ChildKey*>(key);
  const File* other = child_of(element);
  if (int c = str_icmp_unicode(k->name, other->name)) return c;
  return k->seq < other->seq ? -1 : k->seq > other->seq ? 1 : 0;
}
}  // namespace

void File::release() { media->file_released(); }

ZrlesList* File::list() {
  media->list_dir(this);
  FileList* list = new (std::nothrow) FileList(this);
  if (list) media->list_opened();
  return list;
}

bool File::append_extent(uint32_t start, uint32_t count) {
  Extent* extent = static_cast<Extent*>(media->pool().alloc(sizeof(Extent)));
  if (!extent) return false;
  extent->start = start;
  extent->count = count;
  (last ? last : &first)->next = extent;
  last = extent;
  return true;
}

File* File::find_child(const char* child_name) {
  ji_pos_t pos;
  ji_link_t* link = ji_find(&children, compare_name, child_name, &pos);
  return link ? reinterpret_cast<ChildLink*>(link)->file : nullptr;
}

void File::insert_child(File* child) {
  const ChildKey key{child->name, child->seq};
  ji_pos_t pos;
  ji_find(&children, compare_child, &key, &pos);
  ji_insert_at(&pos, &child->node.link);
}

uint32_t File::read(pin_i*, uint64_t offset, void* buffer, size_t length, size_t* done) {
  const uint64_t base = data_offset;
  const uint64_t end = fi.fileSize + base;
  uint64_t pos = offset + base;
  size_t placed = 0;
  uint32_t status = werr::ok;
  if (offset < fi.fileSize) {
    // Positions include data_offset; stop is clamped to the file's end, also when pos plus length
    // wraps. E.g. size 5000, offset 4000, length 2048 gives stop 5000, so 1000 bytes.
    const uint64_t stop = pos + length < end && pos + length >= pos ? pos + length : end;
    uint8_t* out = static_cast<uint8_t*>(buffer);
    uint64_t begin = 0;
    // begin is where each extent starts in that same space; extents that end at or before pos are
    // skipped.
    for (const Extent* e = &first; e && pos < stop && !status; e = e->next) {
      const uint64_t span = uint64_t{e->count} * kSectorSize;
      const uint64_t extent_end = begin + span;
      if (pos < extent_end) {
        const size_t n = static_cast<size_t>((extent_end < stop ? extent_end : stop) - pos);
        if (e->start == 0 && volume)
          std::memset(out + placed, 0, n);
        else
          status = media->read_bytes(uint64_t{e->start} * kSectorSize + (pos - begin), out + placed, n);
        // A failed read leaves placed at the bytes copied before it, which *done reports.
        if (!status) {
          placed += n;
          pos += n;
        }
      }
      begin = extent_end;
    }
  }
  if (done) *done = placed;
  return status;
}

FileList::FileList(File* dir) : dir_(dir) { cursor_ = ji_first(&dir->children, &pos_); }

// The medium is fetched before delete, which takes dir_ with it.
void FileList::release() {
  Media* media = dir_->media;
  delete this;
  media->list_released();
}

// A refused child keeps the cursor, so the next call offers it first.
void FileList::next(pin_i*, zrles_list_callback_t callback, void* context) {
  while (cursor_) {
    const File* child = reinterpret_cast<ChildLink*>(cursor_)->file;
    if (!callback(context, &child->fi, child->name)) return;
    cursor_ = ji_next(&pos_);
  }
}

}  // namespace IsoFs
