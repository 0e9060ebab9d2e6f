// POSIX backend: there is no kernel extension on these systems. A device is
// the node /dev/<name>, so that on a machine without one the open fails
// with file not found as it does on Windows; no node there answers the
// extension's control requests, which are refused as an unknown function.
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "base/format.h"
#include "fsp/mount/device.h"
#include "platform/posix/file_posix.h"

uint32_t zrl_device_open(const char* name, os_handle_t* out) {
  *out = kInvalidHandle;
  char path[160];
  if (fmt_narrow(path, sizeof path, "/dev/%s", name) >= sizeof path) return werr::invalid_name;
  const int fd = open(path, O_RDWR | O_CLOEXEC);
  if (fd >= 0) {
    *out = fd;
    return werr::ok;
  }
  return errno_error(errno);
}

uint32_t zrl_device_control(os_handle_t, uint32_t, const void*, size_t, void*, size_t,
                            size_t* returned) {
  if (returned) *returned = 0;
  return werr::invalid_function;
}
