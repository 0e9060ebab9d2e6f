#include "tools/satchel/file_bytes.h"

#include "base/errors.h"
#include "platform/file.h"

uint32_t read_file_bytes(const char* path, std::vector<uint8_t>* out) {
  os_handle_t h;
  uint32_t e = file_open(path, file_flag::read_data, &h);
  if (e) return e;
  uint64_t size = 0;
  e = file_size(h, &size);
  if (!e && size > SIZE_MAX / 2) e = werr::out_of_memory;
  if (!e) {
    out->resize(size_t(size));
    size_t done = 0;
    e = file_read_at(h, 0, out->data(), out->size(), &done);
    if (!e && done != out->size()) e = werr::handle_eof;
  }
  file_close(h);
  return e;
}
