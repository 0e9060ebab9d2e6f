// Termination signals end a real child process's wait: the test program
// re-runs itself as that child. interrupt_child.sh drives the same child
// from outside for the Windows build.
#include "base/signals.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/pin.h"

#ifdef _WIN32
#include "base/win32/windows_min.h"
#else
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

namespace {
constexpr char kChildFlag[] = "--termination-child";
constexpr uint32_t kChildPatience = 30000;  // the child gives up (exit 3) after this
constexpr int kWokeCode = 0, kTimedOutCode = 3;

// Installs the handlers, reports "ready <error>" and waits for the
// termination request.
int child_main() {
  const uint32_t error = install_termination_signals();
  std::printf("ready %u\n", error);
  std::fflush(stdout);
  return pin_wait(process_pin(pin_index::terminate), nullptr, kChildPatience) ? kWokeCode : kTimedOutCode;
}

#ifndef _WIN32
struct child_t {
  pid_t pid = -1;
  FILE* out = nullptr;
};

child_t spawn_child() {
  child_t c;
  int fds[2];
  if (pipe(fds) != 0) return c;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 1);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  char exe[] = "/proc/self/exe";
  char flag[sizeof kChildFlag];
  std::memcpy(flag, kChildFlag, sizeof kChildFlag);
  char* argv[] = {exe, flag, nullptr};
  if (posix_spawn(&c.pid, exe, &actions, nullptr, argv, environ) != 0) c.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  c.out = fdopen(fds[0], "r");
  return c;
}

TEST(TerminationSignals, SignalWakesChildBlockedOnTerminationPin) {
#ifdef __SANITIZE_THREAD__
  // Seen under strace: ThreadSanitizer's runtime takes the signal, defers
  // it and, in about a third of the runs, never calls the handler. The
  // address-sanitizer build and the Windows build run this test.
  GTEST_SKIP() << "ThreadSanitizer loses asynchronous signals";
#endif
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) {
    child_t c = spawn_child();
    ASSERT_GT(c.pid, 0);
    char line[64] = {};
    ASSERT_TRUE(std::fgets(line, sizeof line, c.out));
    EXPECT_STREQ(line, "ready 0\n");
    kill(c.pid, sig);
    int status = 0;
    ASSERT_EQ(waitpid(c.pid, &status, 0), c.pid);
    std::fclose(c.out);
    ASSERT_TRUE(WIFEXITED(status)) << "signal " << sig << " killed the child";
    EXPECT_EQ(WEXITSTATUS(status), kWokeCode) << sig;
  }
}
#else
struct child_t {
  PROCESS_INFORMATION pi{};
  HANDLE out = nullptr;
};

// A child without a console, so it makes the signal window.
child_t spawn_child() {
  child_t c;
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE write_end = nullptr;
  if (!CreatePipe(&c.out, &write_end, &inherit, 0)) return c;
  SetHandleInformation(c.out, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdOutput = write_end;
  si.hStdError = write_end;
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring cmd = L"\"" + std::wstring(exe) + L"\" --termination-child";
  if (!CreateProcessW(exe, cmd.data(), nullptr, nullptr, TRUE, DETACHED_PROCESS, nullptr, nullptr, &si, &c.pi))
    c.pi.hProcess = nullptr;
  CloseHandle(write_end);
  return c;
}

std::string read_line(HANDLE h) {
  std::string line;
  char ch;
  DWORD got;
  while (ReadFile(h, &ch, 1, &got, nullptr) && got && ch != '\n')
    if (ch != '\r') line += ch;
  return line;
}

DWORD finish(child_t& c) {
  DWORD code = 0;
  WaitForSingleObject(c.pi.hProcess, INFINITE);
  GetExitCodeProcess(c.pi.hProcess, &code);
  CloseHandle(c.pi.hProcess);
  CloseHandle(c.pi.hThread);
  CloseHandle(c.out);
  return code;
}

// A console control event cannot be sent from one process to another under
// Wine; that path is driven from outside by interrupt_child.sh.
TEST(TerminationSignals, CloseMessageWakesChildWithoutConsole) {
  child_t c = spawn_child();
  ASSERT_TRUE(c.pi.hProcess);
  const std::string ready = read_line(c.out);
  if (ready != "ready 0") {
    TerminateProcess(c.pi.hProcess, 1);
    finish(c);
    if (ready == "ready 1400") GTEST_SKIP() << "no display: the session refuses windows (error 1400)";
    FAIL() << ready;
  }
  HWND window = nullptr;
  for (int i = 0; i < 100 && !window; ++i, Sleep(20)) window = FindWindowW(L"SignalWindow", L"SignalWindow");
  EXPECT_TRUE(window);
  if (window) PostMessageW(window, WM_CLOSE, 0, 0);
  else TerminateProcess(c.pi.hProcess, 1);
  EXPECT_EQ(finish(c), DWORD(kWokeCode));
}
#endif
}  // namespace

int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], kChildFlag) == 0) return child_main();
  testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
