/*
 * Writes each part to its own file, which begin_part opens. Only one file is open at a time,
 * because begin_part first closes the previous one through finish.
 */
#include "container/file_output.h"

#include "base/errors.h"
#include "base/format.h"
#include "base/pool.h"
#include "platform/file.h"

CisoFileOutput::~CisoFileOutput() { file_close(h_); }

uint32_t CisoFileOutput::begin_part(uint32_t index) {
  if (const uint32_t err = finish()) return err;
  kv_mp_c mp;
  // Part 0 uses the path as given. Part 3 of "a.iso" becomes "a.iso.003", and indexes above 999
  // keep all their digits.
  const char* name = index ? mp_fmt_narrow(&mp, "%s.%03u", path_, index) : path_;
  if (!name) return werr::out_of_memory;
  return file_open(name, file_flag::create | file_flag::overwrite | file_flag::write_data, &h_);
}

uint32_t CisoFileOutput::write(const void* data, size_t len) {
  if (h_ == kInvalidHandle) return werr::invalid_handle;
  return file_write(h_, data, len);
}

uint32_t CisoFileOutput::finish() {
  const os_handle_t h = h_;
  // h_ is cleared before closing, so a second finish has nothing left to close.
  h_ = kInvalidHandle;
  return h == kInvalidHandle ? werr::ok : file_close(h);
}
