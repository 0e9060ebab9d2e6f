// Random source backend: getrandom(2), which blocks only until the kernel's
// pool is first seeded.
#include <sys/random.h>

#include <cerrno>

#include "base/errors.h"
#include "crypto/random.h"

uint32_t random_bytes(void* buf, size_t len) {
  if (!len) return werr::ok;
  if (!buf) return werr::invalid_parameter;
  auto* p = static_cast<unsigned char*>(buf);
  while (len) {
    const ssize_t n = getrandom(p, len, 0);
    if (n < 0) {
      if (errno == EINTR) continue;
      return werr::gen_failure;
    }
    p += n, len -= size_t(n);
  }
  return werr::ok;
}
