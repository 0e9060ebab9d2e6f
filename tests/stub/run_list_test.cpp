// The run list starts real programs: this test executable, run again as the
// child with the arguments the stub passes on.
#include "stub/run_list.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/str.h"
#include "platform/process_info.h"

namespace {

// main runs child_main instead of the tests when this is the first argument, so the run list must
// pass it on as the entry's first argument.
const char kChildFlag[] = "--run-list-child";
// The texts include a space, an embedded quote, a trailing backslash and an empty string, each of
// which needs care when joined into one command line; the child compares them byte for byte.
const char* const kArgs[] = {kChildFlag, "a b", "quote\"d", "trailing\\", ""};
constexpr int kArgCount = sizeof kArgs / sizeof kArgs[0];

// The child exits with 7 when it got exactly kArgs, else with 1.
int child_main(int argc, char** argv) {
  // argc also counts argv[0], so an exact match needs kArgCount + 1.
  if (argc != kArgCount + 1) return 1;
  for (int i = 0; i < kArgCount; ++i)
    if (std::strcmp(argv[i + 1], kArgs[i]) != 0) return 1;
  return 7;
}

struct self_t {
  std::string dir, name;
};

// Splits this executable's path at its last slash or backslash, so C:\t\run.exe gives dir C:\t and
// name run.exe.
self_t own_location() {
  kv_mp_c mp;
  const std::string self = mp_own_executable_path(&mp);
  const size_t slash = self.find_last_of("\\/");
  return {self.substr(0, slash), self.substr(slash + 1)};
}

// A run whose stub arguments are kArgs.
void start(run_t* run, const char* run_exe) {
  run->argc = kArgCount + 1;
  // kArgCount + 2 slots hold the stub name, kArgs and a closing null; launch gets the same size
  // and must end with null at kArgCount + 1.
  run->argv = static_cast<char**>(run->mp.alloc((kArgCount + 2) * sizeof(char*)));
  run->argv[0] = const_cast<char*>("stub.exe");
  for (int i = 0; i < kArgCount; ++i) run->argv[i + 1] = const_cast<char*>(kArgs[i]);
  run->launch = static_cast<char**>(run->mp.alloc((kArgCount + 2) * sizeof(char*)));
  run->options.run_exe = run_exe;
}

TEST(RunList, SkipsEmptyAndMissingEntriesAndPassesArgumentsUnchanged) {
  const self_t self = own_location();
  // Empty entries and a missing program come before this executable, and one more entry follows
  // it; launch[0] must name this executable, so the entry after it is not the one started.
  const std::string list = ";missing-program.exe;;" + self.name + ";never-tried.exe;";
  run_t run;
  start(&run, list.c_str());
  process_launcher_i* launcher = nullptr;
  const char* line = nullptr;
  ASSERT_EQ(start_run_list(&run, self.dir.c_str(), &launcher, &line), 0u);
  ASSERT_NE(launcher, nullptr);
  // Exit code 7 comes only from a child that got kArgs exactly.
  EXPECT_EQ(launcher->wait_exit_code(), 7u);
  launcher->release();
  EXPECT_NE(std::string(run.launch[0]).find(self.name), std::string::npos);
  EXPECT_EQ(run.launch[kArgCount + 1], nullptr);
}

TEST(RunList, NothingStartsGivesTheLastErrorAndTheCommandLine) {
  const self_t self = own_location();
  const struct {
    const char* list;
    bool tried;
  } cases[] = {{"missing-one.exe;missing-two.exe", true}, {";;;", false}, {"", false}};
  for (const auto& c : cases) {
    run_t run;
    start(&run, c.list);
    process_launcher_i* launcher = nullptr;
    const char* line = nullptr;
    // Every case returns 2 and no launcher, whether missing programs were tried or nothing was.
    EXPECT_EQ(start_run_list(&run, self.dir.c_str(), &launcher, &line), 2u) << c.list;
    EXPECT_EQ(launcher, nullptr);
    ASSERT_NE(line, nullptr);
    if (!c.tried) {
      EXPECT_STREQ(line, "");
      continue;
    }
    const std::string text = line;
    // The returned line is the command of the last entry tried, with the "a b" argument quoted.
    EXPECT_NE(text.find("missing-two.exe"), std::string::npos) << text;
    EXPECT_NE(text.find("\"a b\""), std::string::npos) << text;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], kChildFlag) == 0) return child_main(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
