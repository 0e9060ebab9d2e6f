// POSIX backend of the fatal-error exit: write(1) and _exit.
#include <unistd.h>

#include "base/fatal_exit.h"

void fatal_write_and_exit(const char* text, size_t len) {
  while (len) {
    const ssize_t n = write(1, text, len);
    if (n <= 0) break;
    text += n;
    len -= size_t(n);
  }
  _exit(3);
}
