// Windows backend of the fatal-error exit: WriteFile to the standard output
// handle and TerminateProcess.
#include "base/fatal_exit.h"
#include "base/win32/windows_min.h"

void fatal_write_and_exit(const char* text, size_t len) {
  DWORD written;
  WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), text, DWORD(len), &written, nullptr);
  TerminateProcess(GetCurrentProcess(), 3);
  for (;;) {
  }
}
