// The process launcher against a real child (launcher_child, built beside
// this test and found through the executable's own directory): what reaches
// the child, exit codes, waits, and starts that must create nothing.
#include "platform/launcher.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "base/errors.h"
#include "base/pin.h"
#include "platform/file.h"

#ifdef _WIN32
#include "base/win32/windows_min.h"
#else
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <thread>
#endif

namespace {

namespace fs = std::filesystem;

// The bare program name is what each start receives as argv[0], so every test depends on the
// launcher resolving it to the child program.
constexpr char kChild[] = "launcher_child";

// A handle any child could inherit unless the launcher names its own set.
os_handle_t inheritable_handle() {
#ifdef _WIN32
  // bInheritHandle is TRUE, so the event handle is inheritable; the event is unnamed, manual-reset
  // and unsignalled, and only its handle number matters to the test.
  SECURITY_ATTRIBUTES sa{sizeof sa, nullptr, TRUE};
  return reinterpret_cast<os_handle_t>(CreateEventW(&sa, TRUE, FALSE, nullptr));
#else
  return dup(1);  // a duplicate loses close-on-exec
#endif
}

// Reads the whole file as raw bytes; a missing file leaves the stream failed and yields an empty
// string.
std::string read_all(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class LauncherTest : public testing::Test {
 protected:
  void SetUp() override {
    // Each test gets launcher_tmp/<test name>, emptied first so that a marker or out file left by
    // an earlier run cannot satisfy or spoil this run's checks.
    dir_ = fs::path("launcher_tmp") / testing::UnitTest::GetInstance()->current_test_info()->name();
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // ASSERT in SetUp ends the test if no launcher could be made; l_ then stays null, which
    // TearDown checks before release.
    ASSERT_EQ(create_process_launcher(&l_), 0u);
  }
  void TearDown() override {
    if (l_) l_->release();
    fs::remove_all(dir_);
  }
  // Standard output goes to the file "out" of the test's folder.
  void output_to_file() {
    os_handle_t out;
    // The file is created with overwrite, so output() sees only what this child wrote; the test's
    // own handle is closed right after set_std_output, yet the child's text is still expected in
    // the file.
    ASSERT_EQ(file_open((dir_ / "out").string().c_str(), file_flag::create | file_flag::overwrite |
                                                          file_flag::write_data, &out), 0u);
    l_->set_std_output(out);
    file_close(out);
  }
  std::string output() { return read_all(dir_ / "out"); }

  fs::path dir_;
  process_launcher_i* l_ = nullptr;
};

TEST_F(LauncherTest, OnlyStandardOutputSetGivesTheNullDeviceAndNothingElseLeaks) {
  // Made before the start so it exists while the child is created; its number is passed as text
  // for the child to test with GetHandleInformation or fcntl.
  const os_handle_t extra = inheritable_handle();
  const std::string extra_text = std::to_string(extra);
  output_to_file();
  const char* argv[] = {kChild, "std", extra_text.c_str(), nullptr};
  ASSERT_EQ(l_->start(argv), 0u);
  EXPECT_EQ(l_->wait_exit_code(), 0u);
  // Only output was set, so input and error are expected on the null device and the inheritable
  // handle must not reach the child.
  EXPECT_EQ(output(), "in=null err=null leak=no");
  file_close(extra);
}

TEST_F(LauncherTest, ArgumentsEnvironmentAndDirectoryReachTheChild) {
  // Arguments that stress quoting: spaces, an empty string, embedded quotes, trailing backslashes,
  // backslashes before quotes, a tab and a leading double backslash; each must arrive unchanged.
  const char* args[] = {"a b", "", "say \"hi\"", "trail\\", "space and trail\\", "\\\"",
                        "two\\\\\"quotes\"", "tab\there", "\\\\server\\share\\", nullptr};
  // The rest of the array is zero-initialised, so with nine arguments argv[2] to argv[10] are
  // filled and argv[11] stays the terminating null.
  const char* argv[16] = {kChild, "report"};
  std::string expected;
  for (int i = 0; args[i]; ++i) {
    argv[i + 2] = args[i];
    // The report child writes each argument followed by its zero byte, so expected mirrors that
    // layout ahead of the variable's value.
    expected += std::string(args[i]) + '\0';
  }
  output_to_file();
  // The launcher's copy of the environment is what the child gets.
  l_->set_environment_variable("SATCHEL_CHILD_VAR", "from the launcher");
  l_->set_working_directory(dir_.string().c_str());
  ASSERT_EQ(l_->start(argv), 0u);
  EXPECT_NE(l_->process_id(), 0u);
  EXPECT_EQ(l_->wait_exit_code(), 0u);
  EXPECT_EQ(output(), expected + "from the launcher");
  EXPECT_TRUE(fs::exists(dir_ / "marker"));
}

TEST_F(LauncherTest, ExitCodesPassThrough) {
  // A fresh launcher for each code, released at the end of the iteration; 255 checks that a larger
  // code passes unchanged.
  for (const char* code : {"0", "3", "255"}) {
    process_launcher_i* l;
    ASSERT_EQ(create_process_launcher(&l), 0u);
    const char* argv[] = {kChild, "exit", code, nullptr};
    ASSERT_EQ(l->start(argv), 0u) << code;
    EXPECT_EQ(l->wait_exit_code(), std::stoul(code)) << code;
    EXPECT_TRUE(l->wait(nullptr, 0)) << "an ended child stays ended";
    l->release();
  }
}

TEST_F(LauncherTest, WaitsOnARunningChildGiveUpAtOnce) {
  const char* argv[] = {kChild, "sleep", nullptr};
  ASSERT_EQ(l_->start(argv), 0u);
  // A zero timeout reports a running child at once, and a pin already set makes even kWaitForever
  // return false without waiting.
  EXPECT_FALSE(l_->wait(nullptr, 0));
  kvsync_pin_c cancelled(true);
  EXPECT_FALSE(l_->wait(&cancelled, kWaitForever));
  l_->terminate();
  // The bounded wait makes a child that never ends fail the test instead of hanging it.
  EXPECT_TRUE(l_->wait(nullptr, 30000));
}

TEST_F(LauncherTest, NothingIsCreatedWhenStartFails) {
  const char* missing[] = {"satchel-no-such-program", "x", nullptr};
  const char* empty[] = {"", nullptr};
  const char* none[] = {nullptr};
  const char* child[] = {kChild, "report", nullptr};
  struct {
    const char* what;
    const char* const* argv;
    const char* working_dir;
    const char* password;
    uint32_t err;
  } cases[] = {
      {"missing program", missing, nullptr, nullptr, werr::file_not_found},
      {"empty program name", empty, nullptr, nullptr, werr::file_not_found},
      {"empty vector", none, nullptr, nullptr, werr::file_not_found},
      {"null vector", nullptr, nullptr, nullptr, werr::file_not_found},
      {"unparsable working directory", child, "\\\\", nullptr, werr::invalid_parameter},
      {"password without user", child, nullptr, "secret", werr::invalid_parameter},
  };
  // Each case gets a fresh launcher; the working directory is null except in the unparsable case,
  // and set_logon with no user fails only when a password is given.
  for (const auto& c : cases) {
    process_launcher_i* l;
    ASSERT_EQ(create_process_launcher(&l), 0u);
    l->set_working_directory(c.working_dir);
    l->set_logon(nullptr, c.password);
    // A later valid setting does not clear the first failure.
    l->set_working_directory(dir_.string().c_str());
    // With a valid program, the setting error recorded earlier is what start returns.
    EXPECT_EQ(l->start(c.argv), c.err) << c.what;
    // After a failed start there is no process: the id is 0, wait succeeds at once and the exit
    // code reads 0.
    EXPECT_EQ(l->process_id(), 0u) << c.what;
    EXPECT_TRUE(l->wait(nullptr, 0)) << c.what;
    EXPECT_EQ(l->wait_exit_code(), 0u) << c.what;
    l->release();
  }
  // The report child would have created marker in dir_, so its absence shows that no case ran the
  // child.
  EXPECT_FALSE(fs::exists(dir_ / "marker"));
}

#ifndef _WIN32
// The process state letter from /proc, or 0 when the process is gone.
char process_state(uint32_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // The command name in parentheses may itself hold ')' or spaces, so the state is read two
  // characters after the last ')'; for "42 (launcher_child) Z 1" that is 'Z'. A missing file reads
  // as empty and gives 0.
  const size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

bool gone_within(uint32_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  // Polls every 10 ms; with a zero limit it succeeds only if the process is already gone at the
  // first check.
  while (process_state(pid) != 0) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

// A child nobody waited for is reaped once its launcher is released, whether
// it ended before (at once) or ends after (by the reaper).
TEST(LauncherZombies, ReleasedChildrenAreReaped) {
  for (bool ended_first : {true, false}) {
    process_launcher_i* l;
    ASSERT_EQ(create_process_launcher(&l), 0u);
    // The sleep child ignores the trailing "0".
    const char* argv[] = {kChild, ended_first ? "exit" : "sleep", "0", nullptr};
    ASSERT_EQ(l->start(argv), 0u);
    const uint32_t pid = l->process_id();
    // Waits up to 3000 × 10 ms for the ended child to become a zombie, so release finds it ended
    // and must reap it at once.
    if (ended_first)
      for (int i = 0; i < 3000 && process_state(pid) != 'Z'; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    l->release();
    // The sleeping child is killed only after release, so just the launcher's reaper can collect
    // it within the 10 s limit.
    if (!ended_first) kill(pid_t(pid), SIGKILL);
    EXPECT_TRUE(gone_within(pid, std::chrono::seconds(ended_first ? 0 : 10))) << ended_first;
  }
}
#endif

}  // namespace
