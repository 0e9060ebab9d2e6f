// Windows backend: positional reads, writes, sizes, time stamps, handle
// duplication and closing.
#include "base/errors.h"
#include "platform/win32/nt_native.h"

namespace {

// The largest single NT read or write, 1 GiB. It keeps each length within ULONG, so a larger
// size_t request is split into chunks.
constexpr size_t kMaxChunk = 0x40000000;

// Both 0 and kInvalidHandle mean no handle: file_close returns 0 for them, and the time setters
// return invalid_handle.
bool is_invalid(os_handle_t h) { return h == 0 || h == kInvalidHandle; }

// An asynchronous handle may leave the call pending; its own signal tells
// when it is done.
NTSTATUS finish(HANDLE h, NTSTATUS status, const IO_STATUS_BLOCK& iosb) {
  // No event or APC is passed, so completion signals the file handle itself. After that wait, the
  // status block holds the final status.
  if (status != STATUS_PENDING) return status;
  NtWaitForSingleObject(h, FALSE, nullptr);
  return iosb.Status;
}

// A 3 GiB request, for example, is moved in three 1 GiB chunks.
ULONG chunk_of(size_t size) { return static_cast<ULONG>(size < kMaxChunk ? size : kMaxChunk); }

// A console handle carries both low bits.
bool is_console(os_handle_t h) { return (h & 3) == 3; }

bool is_std_handle(HANDLE h) {
  return GetStdHandle(STD_INPUT_HANDLE) == h || GetStdHandle(STD_OUTPUT_HANDLE) == h ||
         GetStdHandle(STD_ERROR_HANDLE) == h;
}

}  // namespace

// Each round reads at offset + total, so the handle's own position plays no part. The loop stops
// at the end of the file, on an error or on an empty read. *done, which may be null, gets the
// bytes read even on error.
uint32_t file_read_at(os_handle_t h, uint64_t offset, void* buffer, size_t size, size_t* done) {
  size_t total = 0;
  uint32_t err = werr::ok;
  while (total < size) {
    IO_STATUS_BLOCK iosb{};
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(offset + total);
    NTSTATUS status = NtReadFile(to_win(h), nullptr, nullptr, nullptr, &iosb,
                                 static_cast<char*>(buffer) + total, chunk_of(size - total), &at,
                                 nullptr);
    status = finish(to_win(h), status, iosb);
    // The end of the file is not an error. With 4 bytes left and size 10, the first round reads 4,
    // the second ends here, and the call returns 0 with *done 4.
    if (status == STATUS_END_OF_FILE) break;
    err = nt_error(status);
    if (err || iosb.Information == 0) break;
    total += iosb.Information;
  }
  if (done) *done = total;
  return err;
}

uint32_t file_write(os_handle_t h, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    IO_STATUS_BLOCK iosb{};
    // Without an offset a synchronous handle writes at its own position.
    NTSTATUS status = NtWriteFile(to_win(h), nullptr, nullptr, nullptr, &iosb, p, chunk_of(size),
                                  nullptr, nullptr);
    status = finish(to_win(h), status, iosb);
    if (const uint32_t err = nt_error(status)) return err;
    // A write that moves nothing would repeat forever, so it ends as gen_failure.
    if (iosb.Information == 0) return werr::gen_failure;
    p += iosb.Information;
    size -= iosb.Information;
  }
  return werr::ok;
}

uint32_t file_size(os_handle_t h, uint64_t* size) {
  FILE_STANDARD_INFORMATION standard{};
  const uint32_t err =
      nt_query_info(to_win(h), &standard, sizeof standard, FileStandardInformation);
  *size = err ? 0 : static_cast<uint64_t>(standard.EndOfFile.QuadPart);
  return err;
}

uint32_t file_set_creation_time(os_handle_t h, int64_t time) {
  if (is_invalid(h)) return werr::invalid_handle;
  // The setters differ only in which time position of nt_set_basic receives time; every other
  // position gets -1.
  return nt_set_basic(to_win(h), time, -1, -1, -1, 0);
}

uint32_t file_set_write_time(os_handle_t h, int64_t time) {
  if (is_invalid(h)) return werr::invalid_handle;
  return nt_set_basic(to_win(h), -1, -1, time, -1, 0);
}

uint32_t file_duplicate(os_handle_t h, os_handle_t* out) {
  *out = kInvalidHandle;
  HANDLE copy;
  const HANDLE self = GetCurrentProcess();
  // The copy has the same access as h and is not inheritable.
  if (!DuplicateHandle(self, to_win(h), self, &copy, 0, FALSE, DUPLICATE_SAME_ACCESS))
    return GetLastError();
  *out = from_win(copy);
  return werr::ok;
}

uint32_t file_close(os_handle_t h) {
  if (is_invalid(h)) return werr::ok;
  const HANDLE win = to_win(h);
  // Console handles are closed through CloseHandle instead of NtClose.
  if (is_console(h)) {
    DWORD mode;
    // A standard handle whose console mode cannot be read is reported as closed without being
    // closed.
    if (is_std_handle(win) && !GetConsoleMode(win, &mode)) return werr::ok;
    return CloseHandle(win) ? werr::ok : GetLastError();
  }
  return nt_error(NtClose(win));
}
