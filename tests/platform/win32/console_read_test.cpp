// Console input through the stream layer: typed lines come through as they
// are, and a timeout or a cancel pin ends a read that waits for a line.
//
// The tests run headless, where the process has no console and a console
// of its own would need a window. A pseudo console needs none: the fixture
// makes one, starts a copy of this program in it that only waits, attaches
// to that console once the copy has joined it and ends the copy again.
#define NTDDI_VERSION 0x0A000006  // pseudo consoles came with Windows 10 1809
#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "base/errors.h"
#include "base/pin.h"
#include "base/win32/windows_min.h"
#include "platform/stream.h"
#include "platform/win32/console_read.h"

namespace {

constexpr uint32_t kForever = 0xFFFFFFFF;
// Runs the copy of this program that holds the console until it is ended.
constexpr wchar_t kHostArguments[] =
    L"--gtest_also_run_disabled_tests --gtest_filter=ConsoleHost.DISABLED_WaitsToBeEnded";

INPUT_RECORD key(wchar_t c, bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = c == L'\r' ? VK_RETURN : WORD(towupper(c));
  r.Event.KeyEvent.uChar.UnicodeChar = c;
  return r;
}

class ConsoleRead : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(CreatePipe(&in_read_, &in_write_, nullptr, 0));
    ASSERT_TRUE(CreatePipe(&out_read_, &out_write_, nullptr, 0));
    ASSERT_EQ(CreatePseudoConsole({80, 25}, in_read_, out_write_, 0, &console_), S_OK);
    // The console's echo is read away so that it never fills its pipe.
    drain_ = std::thread([this] {
      char sink[256];
      DWORD n;
      while (ReadFile(out_read_, sink, sizeof sink, &n, nullptr)) {
      }
    });
    ASSERT_TRUE(attach());
    conin_ = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(conin_, INVALID_HANDLE_VALUE);
  }

  void TearDown() override {
    if (conin_ != INVALID_HANDLE_VALUE) CloseHandle(conin_);
    FreeConsole();
    if (console_) ClosePseudoConsole(console_);
    for (HANDLE h : {in_read_, in_write_, out_write_}) CloseHandle(h);
    if (drain_.joinable()) drain_.join();
    CloseHandle(out_read_);
  }

  // Attaches this process to the pseudo console through a suspended child.
  bool attach() {
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string list(size, '\0');
    auto* attrs = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(list.data());
    if (!InitializeProcThreadAttributeList(attrs, 1, 0, &size)) return false;
    const bool ok = UpdateProcThreadAttribute(attrs, 0, PROC_THREAD_ATTRIBUTE_PSEUDOCONSOLE, console_,
                                              sizeof console_, nullptr, nullptr) &&
                    attach_through(attrs);
    DeleteProcThreadAttributeList(attrs);
    return ok;
  }

  static bool attach_through(LPPROC_THREAD_ATTRIBUTE_LIST attrs) {
    wchar_t exe[MAX_PATH];
    GetModuleFileNameW(nullptr, exe, MAX_PATH);
    std::wstring command = std::wstring(L"\"") + exe + L"\" " + kHostArguments;
    STARTUPINFOEXW si{};
    si.StartupInfo.cb = sizeof si;
    si.lpAttributeList = attrs;
    PROCESS_INFORMATION pi;
    if (!CreateProcessW(exe, command.data(), nullptr, nullptr, FALSE, EXTENDED_STARTUPINFO_PRESENT,
                        nullptr, nullptr, &si.StartupInfo, &pi))
      return false;
    FreeConsole();
    // The copy joins the console while it starts up.
    bool attached = AttachConsole(pi.dwProcessId);
    for (int tries = 0; !attached && tries < 500; ++tries) {
      Sleep(20);
      attached = AttachConsole(pi.dwProcessId);
    }
    TerminateProcess(pi.hProcess, 0);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return attached;
  }

  void type(const wchar_t* text) {
    for (; *text; ++text) {
      const INPUT_RECORD keys[2] = {key(*text, true), key(*text, false)};
      DWORD n;
      ASSERT_TRUE(WriteConsoleInputW(conin_, keys, 2, &n));
    }
  }

  uint32_t read(pin_i* cancel, uint32_t timeout_ms, size_t min, std::string* got) {
    char buf[64];
    size_t done = 0;
    const uint32_t err =
        stream_read(os_handle_t(conin_), nullptr, cancel, timeout_ms, buf, min, sizeof buf, &done);
    got->assign(buf, done);
    return err;
  }

  HANDLE in_read_ = nullptr, in_write_ = nullptr, out_read_ = nullptr, out_write_ = nullptr;
  HPCON console_ = nullptr;
  HANDLE conin_ = INVALID_HANDLE_VALUE;
  std::thread drain_;
};

TEST_F(ConsoleRead, ATypedLineComesThroughUnchanged) {
  EXPECT_EQ(stream_mode(os_handle_t(conin_)), io_mode::console | io_mode::console_input);
  type(L"abc\r");
  std::string got;
  EXPECT_EQ(read(nullptr, 5000, 1, &got), 0u);
  EXPECT_EQ(got, "abc\r\n");
}

TEST_F(ConsoleRead, AnIdleReadTimesOutAndTheConsoleStillWorks) {
  std::string got = "x";
  EXPECT_EQ(read(nullptr, 300, 1, &got), werr::timeout);
  EXPECT_EQ(got, "");
  type(L"z\r");
  EXPECT_EQ(read(nullptr, 5000, 1, &got), 0u);
  EXPECT_EQ(got, "z\r\n");
}

TEST_F(ConsoleRead, WhatWasTypedBeforeTheTimeoutIsKeptWithoutALineEnd) {
  type(L"ab");
  std::string got;
  EXPECT_EQ(read(nullptr, 300, 1, &got), 0u);
  EXPECT_EQ(got, "ab");
  // Short of the minimum it is still counted, with the timeout reported.
  type(L"cd");
  EXPECT_EQ(read(nullptr, 300, 5, &got), werr::timeout);
  EXPECT_EQ(got, "cd");
}

TEST_F(ConsoleRead, ACancelPinEndsTheRead) {
  std::string got;
  kvsync_pin_c fired(true);
  EXPECT_EQ(read(&fired, kForever, 1, &got), werr::operation_aborted);
  kvsync_pin_c later;
  std::thread canceller([&] {
    Sleep(100);
    later.fire();
  });
  EXPECT_EQ(read(&later, kForever, 1, &got), werr::operation_aborted);
  canceller.join();
  EXPECT_EQ(got, "");
}

// Only run by the fixture, as the console's first member; bounded in case
// the fixture cannot end it.
TEST(ConsoleHost, DISABLED_WaitsToBeEnded) { Sleep(60000); }

TEST(ConsoleLine, TheLineEndIsTakenOff) {
  const struct {
    const char* line;
    size_t length;
  } cases[] = {{"abc\r\n", 3}, {"abc\r", 3}, {"abc\n", 3}, {"\r\n", 0},
               {"", 0},        {"ab\nc", 4}, {"a\n\r", 2}, {"a\r\n\r\n", 3}};
  for (const auto& c : cases)
    EXPECT_EQ(console_line_length(c.line, strlen(c.line)), c.length) << c.line;
}

}  // namespace
