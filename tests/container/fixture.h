// Shared helpers of the container tests: media made from a seed, containers
// written in memory, and a file access over named in-memory files.
#pragma once
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "container/crc32.h"
#include "container/le.h"
#include "container/reader.h"
#include "container/writer.h"

namespace fixture {

using bytes = std::vector<uint8_t>;

// Media of the given size: stretches of text-like bytes, noise and zeros,
// so that blocks compress, do not compress, and vanish.
inline bytes make_media(size_t size, uint32_t seed = 1) {
  bytes m(size);
  uint32_t x = seed * 2654435761u + 1;
  for (size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    const size_t region = (i / 5000 + seed) % 4;
    m[i] = region == 0 ? uint8_t("satchel payload "[i % 16]) : region == 1 ? uint8_t(x >> 16) : region == 2 ? 0 : uint8_t('a' + (x >> 20) % 4);
  }
  return m;
}

struct patch {
  uint64_t offset;
  bytes data;
};

inline CisoWriterSettings settings(uint32_t block, uint8_t compression, uint8_t hash, const char* password = nullptr,
                                   uint64_t part_size = 0) {
  CisoWriterSettings s;
  s.block_size = block;
  s.compression = compression;
  s.hash = hash;
  s.password = password;
  s.part_size = part_size;
  s.threads = 2;
  memcpy(s.set_id, "set-identifier-1", 16);
  memcpy(s.set_id2, "set-identifier-2", 16);
  return s;
}

// The container's parts, part 0 first.
inline std::vector<bytes> write_container(const CisoWriterSettings& s, const bytes& media,
                                          const std::vector<patch>& patches = {}, uint32_t* error = nullptr) {
  CisoMemoryOutput out;
  CisoWriter* w = nullptr;
  uint32_t err = CisoWriter::create(s, &out, &w);
  // Written in uneven pieces, as a stream would deliver them.
  for (size_t at = 0; !err && at < media.size();) {
    const size_t n = std::min<size_t>(media.size() - at, 7777 + at % 3);
    err = w->write(media.data() + at, n);
    at += n;
  }
  for (const patch& p : patches)
    if (!err) err = w->add_patch(p.offset, p.data.data(), p.data.size());
  if (!err) err = w->finish();
  if (w) w->release();
  if (error) *error = err;
  std::vector<bytes> parts;
  for (uint32_t i = 0; !err && i < out.part_count(); ++i)
    parts.emplace_back(out.part_data(i), out.part_data(i) + out.part_size(i));
  return parts;
}

// Named files in memory, listed in the order they were added.
class MemoryFiles : public CisoFiles {
 public:
  std::vector<std::pair<std::string, bytes>> files;
  int opens = 0;

  void add(const std::string& name, bytes data) { files.emplace_back(name, std::move(data)); }
  bytes* find(const std::string& name) {
    for (auto& f : files)
      if (f.first == name) return &f.second;
    return nullptr;
  }
  uint32_t open(const char* path, CisoSource** out) override {
    bytes* b = find(path);
    if (!b) return werr::file_not_found;
    ++opens;
    return ciso_memory_source_create(b->data(), b->size(), out);
  }
  uint32_t siblings(const char* path, uint32_t (*visit)(void*, const char*), void* ctx) override {
    const std::string prefix = std::string(path) + ".";
    for (size_t i = 0; i < files.size(); ++i) {
      const std::string name = files[i].first;
      if (name.size() > prefix.size() && name.compare(0, prefix.size(), prefix) == 0)
        if (const uint32_t err = visit(ctx, name.c_str())) return err;
    }
    return werr::ok;
  }
};

// Every part as a file: part 0 as `name`, part k as `name`.k.
inline void add_parts(MemoryFiles* files, const std::string& name, const std::vector<bytes>& parts) {
  for (size_t i = 0; i < parts.size(); ++i) files->add(i ? name + "." + std::to_string(i) : name, parts[i]);
}

// Passwords from a list, then none.
class Passwords : public CisoPasswordSource {
 public:
  explicit Passwords(std::vector<const char*> list) : list_(std::move(list)) {}
  const char* next_password() override { return asked_ < list_.size() ? list_[asked_++] : nullptr; }
  size_t asked() const { return asked_; }

 private:
  std::vector<const char*> list_;
  size_t asked_ = 0;
};

// Holds a reader and releases it.
struct reader_ref {
  CisoReader* r = nullptr;
  ~reader_ref() {
    if (r) r->release();
  }
  CisoReader* operator->() const { return r; }
};

inline uint32_t open_memory(const bytes& container, reader_ref* out, CisoPasswordSource* passwords = nullptr) {
  if (const uint32_t err = ciso_identify_memory(container.data(), container.size(), &out->r)) return err;
  return out->r->open(passwords);
}

inline uint32_t open_files(MemoryFiles* files, const std::string& name, reader_ref* out,
                           CisoPasswordSource* passwords = nullptr) {
  if (const uint32_t err = ciso_identify_file_with(files, name.c_str(), &out->r)) return err;
  return out->r->open(passwords);
}

// The media header of a single-part container without trailer: its last
// 192 bytes. Rewrites the CRC after a change.
inline uint8_t* media_header(bytes& c) { return c.data() + c.size() - 192; }
inline void reseal_media_header(bytes& c) {
  uint8_t* mh = media_header(c);
  ciso_le::put32(mh + 4, crc32_of(mh + 8, 184));
}
inline void reseal_part_header(uint8_t* ph) { ciso_le::put32(ph + 4, crc32_of(ph + 8, 88)); }

}  // namespace fixture
