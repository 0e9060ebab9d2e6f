// The whole extract-and-run road on Windows: folders packed with the
// packing library into stub copies, run as real processes, with a small
// program standing in for a setup program.
#include "base/win32/windows_min.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tools/satchel/pack.h"

namespace fs = std::filesystem;

namespace {

struct outcome_t {
  DWORD code = 0xFFFFFFFF;
  std::string out, err;
};

std::string read_all(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class EndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = fs::temp_directory_path() /
            ("satchel-e2e-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    std::error_code ignored;
    fs::remove_all(root_, ignored);
    fs::create_directories(root_ / "src");
  }
  // A Wine helper process that started with a run's inherited handles can
  // keep its output files open for a while after the run: each run gets
  // files of its own, and what cannot be removed yet is left to the system.
  void TearDown() override {
    std::error_code ignored;
    fs::remove_all(root_, ignored);
  }

  void add_child(const char* relative) {
    fs::create_directories((root_ / "src" / relative).parent_path());
    fs::copy_file(SATCHEL_SETUP_CHILD, root_ / "src" / relative, fs::copy_options::overwrite_existing);
  }
  void add_text(const char* relative, const std::string& text) {
    fs::create_directories((root_ / "src" / relative).parent_path());
    std::ofstream(root_ / "src" / relative, std::ios::binary) << text;
  }

  // Packs src into name with the given options (and the strix preset when
  // asked); returns the executable's path.
  fs::path pack(const char* name, const std::map<std::string, std::string>& options, bool strix = false,
                const std::string& password = "", uint64_t split = 0) {
    pack_job_t job;
    job.source = (root_ / "src").string();
    job.output = (root_ / name).string();
    job.stub = SATCHEL_STUB;
    job.container.block_size = 64 * 1024;
    job.container.part_size = split;
    job.password = password;
    if (strix) apply_preset(&job.resources, "strix");
    set_pack_option(&job.resources, "USE_STDERR", "true");
    for (const auto& [k, v] : options) set_pack_option(&job.resources, k.c_str(), v);
    for (const auto& [k, v] : files_) job.file_paths.emplace_back(k, v);
    pack_result_t result;
    EXPECT_EQ(run_pack(job, &result), 0u) << (result.failed_step ? result.failed_step : "");
    return job.output;
  }

  outcome_t run(const fs::path& exe, const std::wstring& args = L"", const wchar_t* child_exit = L"0") {
    SetEnvironmentVariableW(L"SATCHEL_CHILD_EXIT", child_exit);
    SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
    ++runs_;
    const fs::path out_path = root_ / ("stdout-" + std::to_string(runs_) + ".txt");
    const fs::path err_path = root_ / ("stderr-" + std::to_string(runs_) + ".txt");
    HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS, 0, nullptr);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = out;
    si.hStdError = err;
    PROCESS_INFORMATION pi{};
    std::wstring command = L"\"" + exe.wstring() + L"\" " + args;
    outcome_t o;
    if (CreateProcessW(exe.c_str(), command.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi)) {
      EXPECT_EQ(WaitForSingleObject(pi.hProcess, 120000), WAIT_OBJECT_0);
      GetExitCodeProcess(pi.hProcess, &o.code);
      CloseHandle(pi.hThread);
      CloseHandle(pi.hProcess);
    } else {
      ADD_FAILURE() << "starting the packed copy failed with error " << GetLastError();
    }
    CloseHandle(out);
    CloseHandle(err);
    o.out = read_all(out_path);
    std::erase(o.out, '\r');  // the child writes text-mode line ends
    o.err = read_all(err_path);
    return o;
  }

  // Work directories of copies named base that are still under TEMP (the
  // installer's log beside them stays on purpose).
  int leftover_work_dirs(const std::string& base) {
    int n = 0;
    for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
      n += e.is_directory() && e.path().filename().string().rfind(base + "-", 0) == 0;
    return n;
  }

  fs::path root_;
  int runs_ = 0;
  std::vector<std::pair<std::string, std::string>> files_;
};

TEST_F(EndToEnd, StrixCopyRunsTheFirstSetupThatExistsWithItsArguments) {
  add_child("strix-setup.exe");
  add_text("readme.txt", "hello");
  const fs::path plain = pack("plain.exe", {}, true);
  outcome_t o = run(plain, L"\"a b\" \"q\\\"uote\" back\\ \"\" end", L"7");
  EXPECT_EQ(o.code, 7u) << o.err;
  EXPECT_NE(o.out.find("arg=[a b]\narg=[q\"uote]\narg=[back\\]\narg=[]\narg=[end]\n"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("cwd="), std::string::npos);
  EXPECT_NE(o.out.find("splash=(none)"), std::string::npos);
  EXPECT_EQ(o.err, "");
  EXPECT_EQ(leftover_work_dirs("plain"), 0);

  add_child("x64\\strix-setup.exe");
  const fs::path x64 = pack("x64.exe", {}, true);
  o = run(x64, L"", L"99");
  EXPECT_EQ(o.code, 99u);
  EXPECT_NE(o.out.find("\\x64\\strix-setup.exe\n"), std::string::npos) << o.out;
  // Every entry runs with the work directory itself as its working directory.
  const size_t cwd = o.out.find("cwd=");
  ASSERT_NE(cwd, std::string::npos);
  EXPECT_EQ(o.out.substr(cwd, o.out.find('\n', cwd) - cwd).find("\\x64\\"), std::string::npos) << o.out;
  EXPECT_NE(o.out.find("\\x64-", cwd), std::string::npos) << o.out;
  EXPECT_EQ(leftover_work_dirs("x64"), 0);
}

TEST_F(EndToEnd, AnArm64SetupFailsToStartAndTheNextEntryRuns) {
  add_child("arm\\strix-setup.exe");
  add_child("x64\\strix-setup.exe");
  {
    // The same program, its header claiming an ARM64 machine.
    std::fstream f(root_ / "src" / "arm" / "strix-setup.exe", std::ios::binary | std::ios::in | std::ios::out);
    f.seekg(60);
    uint32_t pe = 0;
    f.read(reinterpret_cast<char*>(&pe), 4);
    f.seekp(pe + 4);
    f.write("\x64\xAA", 2);
  }
  const outcome_t o = run(pack("arm.exe", {}, true), L"", L"4");
  EXPECT_EQ(o.code, 4u) << o.err;
  EXPECT_NE(o.out.find("\\x64\\strix-setup.exe\n"), std::string::npos) << o.out;
}

TEST_F(EndToEnd, AnAttachedPackageWhoseInstallerFailsFallsBackToExtraction) {
  // The package: a file set holding the command tool, here the stand-in,
  // which exits with 3 ("not supported" in the tool's table).
  add_child("zrlcmd.exe");
  const fs::path package = pack("package.exe", {});
  fs::remove(root_ / "src" / "zrlcmd.exe");
  add_child("autorun.exe");
  files_.emplace_back("SUPPORT", package.string());
  const outcome_t o = run(pack("with-package.exe", {}), L"", L"3");
  EXPECT_EQ(o.code, 3u) << o.err;
  EXPECT_EQ(o.err, "error 1 installing ZRL package\n");
  EXPECT_EQ(leftover_work_dirs("with-package"), 0);
  for (const auto& e : fs::directory_iterator(fs::temp_directory_path()))
    if (e.path().filename().string().rfind("with-package-", 0) == 0) fs::remove(e.path());  // the logs
}

TEST_F(EndToEnd, RunListWithEmptyEntriesAndOneWhereNothingStarts) {
  add_child("tool.exe");
  outcome_t o = run(pack("list.exe", {{"RUN_EXE", ";;missing.exe;;tool.exe;"}, {"MOUNT_PAYLOAD", "no"}}));
  EXPECT_EQ(o.code, 0u) << o.err;
  o = run(pack("none.exe", {{"RUN_EXE", "nothing.exe;also-nothing.exe"}, {"MOUNT_PAYLOAD", "no"}}), L"x");
  EXPECT_EQ(o.code, 99u);
  EXPECT_NE(o.err.find("error 2 running \""), std::string::npos) << o.err;
  EXPECT_NE(o.err.find("also-nothing.exe\"\n"), std::string::npos) << o.err;
  EXPECT_EQ(leftover_work_dirs("none"), 0);
}

TEST_F(EndToEnd, MountWithoutTheExtensionFallsBackOrFails) {
  add_child("autorun.exe");
  outcome_t o = run(pack("fallback.exe", {}), L"", L"3");
  EXPECT_EQ(o.code, 3u) << o.err;
  o = run(pack("strict.exe", {{"EXTRACT_PAYLOAD", "false"}}));
  EXPECT_EQ(o.code, 99u);
  EXPECT_EQ(o.out, "");
  EXPECT_EQ(leftover_work_dirs("strict"), 0);
}

TEST_F(EndToEnd, ASplashWithADisplayTimeEndsWithTheProgram) {
  add_child("autorun.exe");
  std::ofstream(root_ / "picture.bin", std::ios::binary) << "not a picture";
  files_.emplace_back("SPLASH", (root_ / "picture.bin").string());
  const fs::path exe = pack("splashed.exe", {{"SPLASH_TIME", "5000"}, {"MOUNT_PAYLOAD", "no"}});
  const ULONGLONG start = GetTickCount64();
  const outcome_t o = run(exe, L"", L"6");
  // Nobody connects to the splash pipe: the program's end closes the
  // splash, long before its display time is up.
  EXPECT_LT(GetTickCount64() - start, 4000u);
  EXPECT_EQ(o.code, 6u) << o.err;
  EXPECT_NE(o.out.find("splash=splashed-"), std::string::npos) << o.out;
  EXPECT_EQ(leftover_work_dirs("splashed"), 0);
}

TEST_F(EndToEnd, DamagedEncryptedAndSplitPayloads) {
  add_child("autorun.exe");
  std::string noise(300000, '\0');  // incompressible, so the split makes parts
  uint32_t x = 7;
  for (char& c : noise) c = char((x = x * 1103515245u + 12345u) >> 24);
  add_text("noise.bin", noise);
  const std::map<std::string, std::string> extract_only{{"MOUNT_PAYLOAD", "false"}, {"VERIFY_MEDIA", "yes"}};

  const fs::path split = pack("split.exe", extract_only, false, "", 100000);
  EXPECT_EQ(run(split, L"", L"5").code, 5u);
  fs::remove(root_ / "split.exe.002");
  outcome_t o = run(split);
  EXPECT_EQ(o.code, 99u);
  EXPECT_EQ(o.err.rfind("error ", 0), 0u) << o.err;

  o = run(pack("locked.exe", extract_only, false, "secret"));
  EXPECT_EQ(o.code, 99u);
  EXPECT_EQ(o.err, "error 5 opening media\n");

  const fs::path damaged = pack("damaged.exe", extract_only);
  {
    std::fstream f(damaged, std::ios::binary | std::ios::in | std::ios::out);
    f.seekp(-40000, std::ios::end);  // inside the last stored block
    f.put('\x5A');
  }
  o = run(damaged);
  EXPECT_EQ(o.code, 99u);
  EXPECT_NE(o.err.find("error 11 "), std::string::npos) << o.err;
  EXPECT_EQ(leftover_work_dirs("damaged"), 0);
}

}  // namespace
