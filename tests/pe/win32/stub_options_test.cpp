// The Windows loader finds options that our editor wrote into a stub copy:
// the copy, run as a real process, traces to standard error as told.
#include "base/win32/windows_min.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "pe/resource_edit.h"

namespace {

std::wstring temp_file(const wchar_t* name) {
  wchar_t dir[MAX_PATH];
  // GetTempPathW returns the folder with a trailing backslash, so the name is appended directly.
  GetTempPathW(MAX_PATH, dir);
  return std::wstring(dir) + name;
}

// Runs exe with standard error going to err_path; returns the exit code.
DWORD run_with_stderr(const std::wstring& exe, const std::wstring& err_path) {
  // The handle must be inheritable, and bInheritHandle is passed as TRUE to CreateProcessW below,
  // or the child could not write to the file.
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // Only standard error is redirected; the other two standard handles are left unset.
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdError = err;
  PROCESS_INFORMATION pi{};
  std::wstring command = L"\"" + exe + L"\"";
  // This stays the result when the process cannot be started, so a launch failure cannot pass as
  // the expected code.
  DWORD code = 0xFFFFFFFF;
  // CreateProcessW may modify its command-line buffer, so a writable std::wstring buffer is passed
  // rather than a literal.
  if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
    // The wait is capped at 60 seconds, so a hung child cannot stall the test forever.
    WaitForSingleObject(pi.hProcess, 60000);
    GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
  }
  CloseHandle(err);
  return code;
}

TEST(PeStubOptions, StubCopyReadsTheOptionsWeWrote) {
  std::ifstream in(SATCHEL_STUB, std::ios::binary);
  const std::vector<uint8_t> stub((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  pe::image_t im;
  ASSERT_EQ(pe::parse_image(stub.data(), stub.size(), &im), 0u);
  pe::resource_list_t list;
  ASSERT_EQ(pe::read_resources(im, &list), 0u);
  pe::resource_t option;
  option.type = pe::resource_name("OPTION");
  option.name = pe::resource_name("USE_STDERR");
  option.language = 1033;
  option.bytes = {'t', 'r', 'u', 'e'};
  // The new option must reach the loader through the rewritten resource section alone; the stub's
  // code is unchanged.
  pe::set_resource(&list, option);
  std::vector<uint8_t> copy;
  ASSERT_EQ(pe::rewrite_resources(stub.data(), stub.size(), list, &copy), 0u);

  const std::wstring exe = temp_file(L"satchel-options-copy.exe");
  const std::wstring err = temp_file(L"satchel-options-copy.err");
  {
    std::ofstream out(exe.c_str(), std::ios::binary);
    out.write(reinterpret_cast<const char*>(copy.data()), std::streamsize(copy.size()));
  }
  // The trace text below appears on standard error only because the copy read USE_STDERR=true from
  // its own resources.
  EXPECT_EQ(run_with_stderr(exe, err), 99u);
  std::ifstream e(err.c_str(), std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(e)), std::istreambuf_iterator<char>());
  EXPECT_EQ(text, "error 38 identifying media\n");  // no payload behind this copy
  DeleteFileW(exe.c_str());
  DeleteFileW(err.c_str());
}

}  // namespace
