// The child program the launcher tests start. Its first argument picks what
// it does:
//   report          writes every further argument to standard output, each
//                   followed by a zero byte, then the value of
//                   SATCHEL_CHILD_VAR, and creates the file "marker" in its
//                   working directory
//   std <handle>    writes "in=<null|other> err=<null|other> leak=<yes|no>":
//                   whether input and error are the null device and whether
//                   the parent's handle <handle> (a number) reached it
//   exit <n>        exits with code n
//   sleep           sleeps for a minute
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#ifdef _WIN32
#include <windows.h>

namespace {
bool is_null_device(DWORD which) {
  const HANDLE h = GetStdHandle(which);
  DWORD mode;
  // The null device is a character device that is not a console.
  return h && h != INVALID_HANDLE_VALUE && GetFileType(h) == FILE_TYPE_CHAR && !GetConsoleMode(h, &mode);
}
bool in_is_null() { return is_null_device(STD_INPUT_HANDLE); }
bool err_is_null() { return is_null_device(STD_ERROR_HANDLE); }
bool handle_reached(const char* text) {
  DWORD flags;
  return GetHandleInformation(reinterpret_cast<HANDLE>(std::strtoull(text, nullptr, 10)), &flags);
}
}  // namespace
#else
#include <fcntl.h>
#include <sys/stat.h>

namespace {
bool is_null_device(int fd) {
  struct stat a, b;
  return fstat(fd, &a) == 0 && stat("/dev/null", &b) == 0 && S_ISCHR(a.st_mode) && a.st_rdev == b.st_rdev;
}
bool in_is_null() { return is_null_device(0); }
bool err_is_null() { return is_null_device(2); }
bool handle_reached(const char* text) { return fcntl(std::atoi(text), F_GETFD) != -1; }
}  // namespace
#endif

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "report") {
    for (int i = 2; i < argc; ++i) std::fwrite(argv[i], 1, std::strlen(argv[i]) + 1, stdout);
    const char* value = std::getenv("SATCHEL_CHILD_VAR");
    std::fputs(value ? value : "(unset)", stdout);
    if (FILE* f = std::fopen("marker", "w")) std::fclose(f);
    return 0;
  }
  if (mode == "std" && argc > 2) {
    std::printf("in=%s err=%s leak=%s", in_is_null() ? "null" : "other", err_is_null() ? "null" : "other",
                handle_reached(argv[2]) ? "yes" : "no");
    return 0;
  }
  if (mode == "exit" && argc > 2) return std::atoi(argv[2]);
  if (mode == "sleep") {
    std::this_thread::sleep_for(std::chrono::seconds(60));
    return 0;
  }
  return 100;
}
