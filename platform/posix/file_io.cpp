// POSIX backend: positional reads, writes, sizes, time stamps, descriptor
// duplication and closing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "base/errors.h"
#include "platform/posix/file_posix.h"

namespace {

// Ticks of 100 ns between 1601-01-01 and 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000;

// Division truncates toward zero, so a negative remainder is moved into the seconds. One tick
// before the epoch gives rest -1, which becomes sec -1 with 999999900 ns.
timespec timespec_of(int64_t ticks) {
  const int64_t since_1970 = ticks - kUnixEpochTicks;
  int64_t sec = since_1970 / 10000000, rest = since_1970 % 10000000;
  if (rest < 0) {
    rest += 10000000;
    --sec;
  }
  return timespec{static_cast<time_t>(sec), static_cast<long>(rest * 100)};
}

}  // namespace

// Keeps reading until size bytes have arrived, end of file is reached (n == 0) or an error occurs,
// and retries on EINTR. done receives the bytes read even when an error is returned.
uint32_t file_read_at(os_handle_t h, uint64_t offset, void* buffer, size_t size, size_t* done) {
  size_t total = 0;
  uint32_t err = werr::ok;
  while (total < size) {
    const ssize_t n = pread(static_cast<int>(h), static_cast<char*>(buffer) + total,
                            size - total, static_cast<off_t>(offset + total));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) err = errno_error(errno);
    if (n <= 0) break;
    total += static_cast<size_t>(n);
  }
  if (done) *done = total;
  return err;
}

uint32_t file_write(os_handle_t h, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = write(static_cast<int>(h), p, size);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return errno_error(errno);
    // A write that accepts nothing would otherwise loop forever, so it ends with gen_failure.
    if (n == 0) return werr::gen_failure;
    p += n;
    size -= static_cast<size_t>(n);
  }
  return werr::ok;
}

uint32_t file_size(os_handle_t h, uint64_t* size) {
  struct stat st;
  if (fstat(static_cast<int>(h), &st)) {
    *size = 0;
    return errno_error(errno);
  }
  *size = static_cast<uint64_t>(st.st_size);
  return werr::ok;
}

// The system keeps a file's birth time itself; it cannot be set.
uint32_t file_set_creation_time(os_handle_t h, int64_t) {
  return h < 0 ? werr::invalid_handle : werr::not_supported;
}

uint32_t file_set_write_time(os_handle_t h, int64_t time) {
  if (h < 0) return werr::invalid_handle;
  // UTIME_OMIT leaves the access time as it is; only the modification time changes.
  const timespec times[2] = {{0, UTIME_OMIT}, timespec_of(time)};
  return futimens(static_cast<int>(h), times) ? errno_error(errno) : werr::ok;
}

uint32_t file_duplicate(os_handle_t h, os_handle_t* out) {
  // Takes the lowest free descriptor, with close-on-exec set.
  const int fd = fcntl(static_cast<int>(h), F_DUPFD_CLOEXEC, 0);
  *out = fd < 0 ? kInvalidHandle : fd;
  return fd < 0 ? errno_error(errno) : werr::ok;
}

uint32_t file_close(os_handle_t h) {
  // A negative handle counts as already closed and returns ok.
  if (h < 0) return werr::ok;
  // The descriptor is gone even when close reports an interruption.
  return close(static_cast<int>(h)) && errno != EINTR ? errno_error(errno) : werr::ok;
}
