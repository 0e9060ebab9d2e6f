// Test helpers over a loaded medium: a sector source over an image file
// (64-bit offsets, so sparse multi-gigabyte images work), path opening,
// listing and whole-file reads; a sink that keeps a written image in memory.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "base/errors.h"
#include "isofs/iso_writer.h"
#include "isofs/memory_media.h"
#include "isofs/zrles.h"

namespace isofs_test {

// Gathers every write, in order, into bytes, so a written image can be loaded back through
// load_memory; each write reports 0, the success status these helpers test for.
struct VectorSink final : IsoFs::IsoSink {
  std::vector<uint8_t> bytes;
  uint32_t write(const void* data, size_t size) override {
    const uint8_t* p = static_cast<const uint8_t*>(data);
    bytes.insert(bytes.end(), p, p + size);
    return 0;
  }
};

// Serves byte ranges of an open image file as a medium. The destructor is private, so release() is
// the only way to destroy one, and it also closes the FILE that was handed in.
class FileMedia final : public ZrlesMedia {
 public:
  explicit FileMedia(FILE* f) : f_(f) {
    // The size is measured once, by seeking to the end. The read position stays there, which does
    // no harm because every read seeks first.
    std::fseek(f_, 0, SEEK_END);
#ifdef _WIN32
    size_ = uint64_t(_ftelli64(f_));
#else
    size_ = uint64_t(ftello(f_));
#endif
  }
  void release() override {
    std::fclose(f_);
    delete this;
  }
  uint32_t open(CisoPasswordSource*) override { return 0; }
  uint64_t size() override { return size_; }
  uint32_t read(uint64_t offset, void* buffer, size_t length) override {
    // Comparing length with size_ - offset, rather than offset + length with size_, cannot wrap. A
    // huge length is refused, and a range ending exactly at the end, such as offset 90 and length
    // 10 on 100 bytes, is accepted.
    if (offset > size_ || length > size_ - offset) return werr::handle_eof;
#ifdef _WIN32
    _fseeki64(f_, int64_t(offset), SEEK_SET);
#else
    fseeko(f_, off_t(offset), SEEK_SET);
#endif
    // A short read is also reported as end of file, so a caller gets either every byte it asked
    // for or an error.
    return std::fread(buffer, 1, length, f_) == length ? 0 : werr::handle_eof;
  }
  void close_files() override {}

 private:
  ~FileMedia() = default;
  FILE* f_;
  uint64_t size_ = 0;
};

// The folder of tool-made images, or "" when they were not made. Tests run
// in their build folder, which SATCHEL_TEST_DATA names when it is set.
inline std::string image_dir() {
  const char* data = std::getenv("SATCHEL_TEST_DATA");
  const std::string dir = std::string(data ? data : ".") + "/images";
  // The images count as made only when a marker file named done sits in the folder and its first
  // line is exactly ok; a missing marker or any other text gives "", which callers take to mean no
  // images.
  FILE* done = std::fopen((dir + "/done").c_str(), "rb");
  if (!done) return "";
  // Eight bytes let fgets read at most seven characters, which is enough to tell "ok\n" apart from
  // a longer first line such as "okay\n".
  char line[8] = {};
  const bool ok = std::fgets(line, sizeof line, done) && std::string(line) == "ok\n";
  std::fclose(done);
  return ok ? dir : "";
}

// Owns a loaded medium.
struct Loaded {
  ZrlesVolume* volume = nullptr;
  uint32_t status = 0;
  Loaded() = default;
  Loaded(const Loaded&) = delete;
  ~Loaded() {
    if (volume) volume->release();
  }
  // load_file_set gets the source by address, and only a source that is still non-null after the
  // call is released here.
  void load(ZrlesMedia* source) {
    status = load_file_set(&volume, &source);
    if (source) source->release();
  }
};

inline void load_file(Loaded* out, const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  // A file that cannot be opened is reported in the same status field a load would set, so callers
  // check one place.
  if (!f) {
    out->status = werr::file_not_found;
    return;
  }
  out->load(new FileMedia(f));
}

inline void load_memory(Loaded* out, const std::vector<uint8_t>& image) {
  out->load(memory_media_create(image.data(), image.size()));
}

// Cuts at every slash and keeps empty parts: "a/b" gives {"a","b"}, "a/" gives {"a",""}, "/a"
// gives {"","a"}, and "" gives no parts at all.
inline std::vector<std::string> split(const std::string& path) {
  std::vector<std::string> parts;
  size_t start = 0;
  while (start <= path.size() && !path.empty()) {
    const size_t slash = path.find('/', start);
    parts.push_back(path.substr(start, slash - start));
    if (slash == std::string::npos) break;
    start = slash + 1;
  }
  return parts;
}

struct Opened {
  ZrlesFile* file = nullptr;
  uint32_t status = 0;
  uint64_t parent = 0;
  const char* end_name = nullptr;
  uint32_t remaining = 0;
};

inline Opened open_path(ZrlesVolume* volume, const std::string& path) {
  std::vector<std::string> parts = split(path);
  std::vector<const char*> ptrs;
  // The pointers point into parts, which outlives the open call below.
  for (const std::string& p : parts) ptrs.push_back(p.c_str());
  Opened o;
  o.status = volume->open(nullptr, nullptr, ptrs.data(), uint32_t(ptrs.size()), &o.file, &o.parent, &o.end_name,
                          &o.remaining);
  return o;
}

struct Entry {
  std::string name;
  FileInfo info;
};

inline std::vector<Entry> list_dir(ZrlesFile* dir) {
  std::vector<Entry> entries;
  ZrlesList* list = dir->list();
  if (!list) return entries;
  // The lambda captures nothing, so it can be passed as a plain function; the vector reaches it
  // through ctx, and returning true is what the walk sees after each entry.
  list->next(
      nullptr,
      [](void* ctx, const FileInfo* info, const char* name) {
        static_cast<std::vector<Entry>*>(ctx)->push_back({name, *info});
        return true;
      },
      &entries);
  list->release();
  return entries;
}

inline std::string read_all(ZrlesFile* file, uint32_t* status = nullptr) {
  std::string data;
  char buffer[70000];
  uint64_t offset = 0;
  for (;;) {
    size_t done = 0;
    // Each call asks for a full buffer at the running offset. Bytes that come back are kept even
    // when the status is an error, so the result holds whatever was read before a failure.
    const uint32_t s = file->read(nullptr, offset, buffer, sizeof buffer, &done);
    data.append(buffer, done);
    offset += done;
    if (status) *status = s;
    // The loop stops on the first error or on a read that returns nothing, and *status keeps the
    // status of that last call.
    if (s || done == 0) break;
  }
  return data;
}

}  // namespace isofs_test
