// Process exit cancels the asynchronous stream operations still in flight:
// each one's function runs, with 995, before the process is gone, whether
// the alarm thread drives the operation (an overlapped handle, with or
// without a deadline) or a thread of its own does (a synchronous handle).
// A copy of this program leaves such operations behind as it ends; their
// functions write what they got into a file that the test reads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "base/win32/windows_min.h"
#include "platform/pipe.h"
#include "platform/stream.h"

namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;
constexpr char kReport[] = "stream_exit_report.tmp";
constexpr wchar_t kChildArguments[] =
    L"--gtest_also_run_disabled_tests --gtest_filter=StreamExitChild.DISABLED_LeavesOperationsBehind";

void report(void* arg, uint32_t err, size_t count) {
  if (FILE* f = std::fopen(kReport, "a")) {
    std::fprintf(f, "%s %u %zu\n", static_cast<const char*>(arg), err, count);
    std::fclose(f);
  }
}

// Only run as the test's child.
TEST(StreamExitChild, DISABLED_LeavesOperationsBehind) {
  static os_handle_t overlapped[2], synchronous[2];
  static char buffers[3][4];
  ASSERT_EQ(pipe_pair(true, true, &overlapped[0], &overlapped[1]), 0u);
  ASSERT_EQ(pipe_pair(true, false, &synchronous[0], &synchronous[1]), 0u);
  const struct {
    os_handle_t h;
    uint32_t timeout_ms;
    const char* name;
  } ops[] = {{overlapped[0], kForever, "overlapped"},
             {overlapped[1], 600000, "timed"},
             {synchronous[0], kForever, "synchronous"}};
  for (size_t i = 0; i < 3; ++i)
    ASSERT_EQ(stream_read_async(ops[i].h, nullptr, ops[i].timeout_ms, report,
                                const_cast<char*>(ops[i].name), buffers[i], 1, 4),
              0u);
}

DWORD run_child() {
  wchar_t exe[MAX_PATH];
  GetModuleFileNameW(nullptr, exe, MAX_PATH);
  std::wstring command = std::wstring(L"\"") + exe + L"\" " + kChildArguments;
  STARTUPINFOW si{};
  si.cb = sizeof si;
  PROCESS_INFORMATION pi;
  if (!CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
    return GetLastError();
  DWORD code = WAIT_TIMEOUT;
  if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
    GetExitCodeProcess(pi.hProcess, &code);
  else
    TerminateProcess(pi.hProcess, 1);
  CloseHandle(pi.hThread);
  CloseHandle(pi.hProcess);
  return code;
}

TEST(StreamExit, OperationsInFlightEndWithTheProcess) {
  std::remove(kReport);
  ASSERT_EQ(run_child(), 0u);
  std::vector<std::string> lines;
  std::ifstream in(kReport);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  in.close();
  std::remove(kReport);
  std::sort(lines.begin(), lines.end());
  EXPECT_EQ(lines, (std::vector<std::string>{"overlapped 995 0", "synchronous 995 0", "timed 995 0"}));
}

}  // namespace
