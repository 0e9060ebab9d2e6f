// POSIX backend: executable path, environment, administrator test (root),
// standard descriptors.
#include "platform/process_info.h"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "base/str.h"

// Reads the /proc/self/exe link into scratch buffers of 256 bytes, doubling up to 0x10000, and
// copies only the result onto the caller's pool.
char* mp_own_executable_path(malloc_i* mp) {
  kv_mp_c scratch;
  for (size_t cap = 256; cap <= 0x10000; cap *= 2) {
    auto* buf = static_cast<char*>(scratch.alloc(cap));
    if (!buf) return nullptr;
    const ssize_t n = readlink("/proc/self/exe", buf, cap);
    if (n < 0) return nullptr;
    // readlink fills at most cap bytes and adds no terminator, so n == cap may be a cut path; e.g.
    // a 300-byte path gives 256 at first, then 300 at cap 512.
    if (size_t(n) < cap) return mp_dup(mp, buf, size_t(n));
  }
  return nullptr;
}

char* mp_environment_variable(malloc_i* mp, const char* name) {
  const char* value = std::getenv(name);
  return value ? mp_dup(mp, value) : nullptr;
}

bool user_is_administrator() { return geteuid() == 0; }

os_handle_t std_handle(std_stream which) { return static_cast<int>(which); }

void write_std(std_stream which, const void* data, size_t size) {
  const auto* p = static_cast<const char*>(data);
  while (size) {
    const ssize_t n = write(static_cast<int>(std_handle(which)), p, size);
    if (n < 0 && errno == EINTR) continue;
    // A zero-byte write or any error other than an interruption ends the write silently.
    if (n <= 0) return;
    p += n;
    size -= size_t(n);
  }
}
