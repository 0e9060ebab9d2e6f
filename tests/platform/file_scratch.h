// A scratch directory of the test's own under the test's working directory,
// made and removed with the standard library so that the code under test
// never prepares or cleans up its own fixture.
#pragma once
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "base/pool.h"
#include "platform/full_path.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <unistd.h>
#endif

inline unsigned long process_id() {
#ifdef _WIN32
  return GetCurrentProcessId();
#else
  return static_cast<unsigned long>(getpid());
#endif
}

// Wine keeps no settable creation time and makes no symbolic links.
inline bool running_under_wine() {
#ifdef _WIN32
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll && GetProcAddress(ntdll, "wine_get_version");
#else
  return false;
#endif
}

class FileScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id keeps what a failed run left behind out of the way.
    rel_ = std::string("scratch_") + info->test_suite_name() + "_" + info->name() + "_" +
           std::to_string(process_id());
    for (char& c : rel_)
      if (c == '/') c = '_';
    std::filesystem::create_directories(rel_);
    char* full = nullptr;
    ASSERT_EQ(0u, path_full(&mp_, nullptr, rel_.c_str(), &full));
    root_ = full;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(rel_, ec);
  }

  // The absolute path of name inside the scratch directory.
  std::string at(const std::string& name) const { return root_ + "\\" + name; }
  // The same relative to the working directory, for the standard library.
  std::string rel(const std::string& name) const { return rel_ + "/" + name; }

  void write_text(const std::string& name, const std::string& text) const {
    std::ofstream(rel(name), std::ios::binary) << text;
  }
  std::string read_text(const std::string& name) const {
    std::ifstream in(rel(name), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool present(const std::string& name) const {
    std::error_code ec;
    return std::filesystem::symlink_status(rel(name), ec).type() !=
           std::filesystem::file_type::not_found;
  }

  kv_mp_c mp_;
  std::string rel_, root_;
};
