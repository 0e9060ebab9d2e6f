// Whether a path names something, through the backend's file information.
#include "platform/file.h"

uint32_t file_exists(const char* path, bool* is_directory) {
  if (is_directory) *is_directory = false;
  file_info_t info;
  const uint32_t err = file_info_path(path, true, &info);
  if (!err && is_directory) *is_directory = info.directory;
  return err;
}
