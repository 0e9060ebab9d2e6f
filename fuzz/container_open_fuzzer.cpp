// Identifying and opening a container: the input as a memory block and as a
// file (with the executable and cabinet carriers, certificate walks and
// trailer records), then a few small reads.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "container/reader.h"

namespace {

// One file, "c", holding the input; no siblings.
class OneFile final : public CisoFiles {
 public:
  OneFile(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  uint32_t open(const char* path, CisoSource** out) override {
    if (strcmp(path, "c") != 0) return 2;
    return ciso_memory_source_create(data_, size_, out);
  }
  uint32_t siblings(const char*, uint32_t (*)(void*, const char*), void*) override { return 0; }

 private:
  const uint8_t* data_;
  size_t size_;
};

class OnePassword final : public CisoPasswordSource {
 public:
  const char* next_password() override { return asked_++ ? nullptr : "pw"; }

 private:
  int asked_ = 0;
};

void exercise(CisoReader* r) {
  OnePassword pw;
  if (r->open(&pw) != 0) return;
  uint8_t buf[4096];
  const uint64_t size = r->media_size();
  r->read(0, buf, sizeof buf);
  r->read(size > 100 ? size - 100 : 0, buf, sizeof buf);
  r->read(0, nullptr, 64 * 1024);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  CisoReader* r = nullptr;
  if (ciso_identify_memory(data, size, &r) == 0) exercise(r);
  if (r) r->release();
  r = nullptr;
  OneFile files(data, size);
  if (ciso_identify_file_with(&files, "c", &r) == 0) exercise(r);
  if (r) r->release();
  return 0;
}
