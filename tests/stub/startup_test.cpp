/*
 * Covers the stub's start-up steps: taking a base name from a path, the names start_run derives
 * from TEMP, the executable name and the clock it is given, skipping the program name in a raw
 * command line, and the texts of the failure message boxes. start_run receives a
 * memory_resources_c and fixed_clock, so every derived name is predictable.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "memory_resources.h"
#include "stub/command_line.h"
#include "stub/failure.h"
#include "stub/run.h"

namespace {

TEST(Startup, BaseName) {
  // Only a final .exe is dropped: earlier dots stay, and a name that starts with a dot stays
  // whole. Either kind of separator splits the path, and a path ending in a separator or a null
  // path gives "".
  const struct {
    const char* path;
    const char* base;
  } cases[] = {
      {"C:\\Apps\\strix.exe", "strix"}, {"C:\\a.b\\setup.tar.exe", "setup.tar"},
      {"C:\\x\\.hidden", ".hidden"},    {"C:\\x\\.hidden.exe", ".hidden"},
      {"plain", "plain"},               {"dir/unix.name.exe", "unix.name"},
      {"C:\\dir\\", ""},                {nullptr, ""},
  };
  kv_mp_c mp;
  for (const auto& c : cases) EXPECT_STREQ(mp_base_name(&mp, c.path), c.base) << c.base;
}

void set_temp(const char* value) {
#ifdef _WIN32
  // _putenv_s on Windows and setenv elsewhere; either way, start_run in this process then builds
  // its paths under T:\tmp\.
  _putenv_s("TEMP", value);
#else
  setenv("TEMP", value, 1);
#endif
}

// A clock that always returns 133500000000000123, so the time suffixes below are fixed.
int64_t fixed_clock() { return 133500000000000123; }

TEST(Startup, NamesOfTheRun) {
  // The trailing backslash in TEMP is not doubled: work_dir becomes
  // T:\tmp\Strix.Setup-133500000000000123.
  set_temp("T:\\tmp\\");
  memory_resources_c res;
  res.add("OPTION", "RUN_EXE", "x64\\setup.exe");
  res.add("FILE", "SUPPORT", "CISO");
  char arg0[] = "C:\\Apps\\Strix.Setup.exe";
  char arg1[] = "--quiet";
  char* argv[] = {arg0, arg1, nullptr};
  run_t run;
  ASSERT_EQ(start_run(&run, 2, argv, &res, fixed_clock), 0u);
  EXPECT_STREQ(run.container_path, arg0);
  EXPECT_STREQ(run.base_name, "Strix.Setup");
  // work_dir is TEMP, then the base name, a dash and the clock value; log_path appends "-ZRL.log"
  // to that.
  EXPECT_STREQ(run.work_dir, "T:\\tmp\\Strix.Setup-133500000000000123");
  EXPECT_STREQ(run.log_path, "T:\\tmp\\Strix.Setup-133500000000000123-ZRL.log");
  // The socket name takes the low 32 bits of the time as a signed number.
  EXPECT_STREQ(run.splash_socket,
               ("Strix.Setup-" + std::to_string(int32_t(uint32_t(fixed_clock())))).c_str());
  // install_command runs zrlcmd.exe from inside the work directory with the single argument
  // "install", ending in null.
  EXPECT_STREQ(run.install_command[0], "T:\\tmp\\Strix.Setup-133500000000000123\\zrlcmd.exe");
  EXPECT_STREQ(run.install_command[1], "install");
  EXPECT_EQ(run.install_command[2], nullptr);
  EXPECT_EQ(run.mount.flags, 0x44000u);
  EXPECT_EQ(run.mount.value, -1);
  EXPECT_EQ(run.mount.value64, ~uint64_t(0));
  EXPECT_EQ(run.mount.flags | kStubMountFlags, 0xE4050u);
  EXPECT_EQ(run.mount.cancel, process_pin(pin_index::terminate));
  // run_pin has already fired, and launch is allocated but its slots 0 and 2 are still null.
  EXPECT_TRUE(run.run_pin.is_fired());
  ASSERT_NE(run.launch, nullptr);
  EXPECT_EQ(run.launch[0], nullptr);
  EXPECT_EQ(run.launch[2], nullptr);
  EXPECT_STREQ(run.options.run_exe, "x64\\setup.exe");
  EXPECT_EQ(run.options.support.size, 4u);
}

TEST(Startup, SkipProgramName) {
  const struct {
    const char16_t* line;
    const char16_t* rest;
  } cases[] = {
      {u"\"C:\\Program Files\\s.exe\" a b", u"a b"},
      {u"s.exe  \t-x \"y z\"", u"-x \"y z\""},
      {u"s.exe", u""},
      {u"\"unterminated", u""},
      {u"\"\"x", u"x"},
  };
  // A quoted program name ends at its closing quote and an unquoted one at whitespace, and the
  // spaces and tabs after it are skipped. An unterminated quote consumes the whole line, an empty
  // quoted name leaves "x", and a null line gives "".
  for (const auto& c : cases) EXPECT_EQ(std::u16string(skip_program_name(c.line)), c.rest);
  EXPECT_EQ(std::u16string(skip_program_name(nullptr)), u"");
}

TEST(Startup, FailureBoxes) {
  // The context holds two paths, a work directory and a failed command line; each failure kind
  // picks its caption and fills its text from these fields, and execution_failed uses the command
  // line as its whole text.
  const failure_context_t context{"C:\\s.exe", "C:\\s.exe", "T:\\s-1", "\"a b.exe\" x"};
  const struct {
    run_failure failure;
    const char16_t* caption;
    const char16_t* text;
  } cases[] = {
      {run_failure::administrator, u"C:\\s.exe", u"This program must be run by an administrator.\n"},
      {run_failure::media_corrupt, u"File Set is Corrupt or Incomplete",
       u"The file set \"C:\\s.exe\" is incomplete, corrupt, or missing additional part files.\n"},
      {run_failure::extension_required, u"ZRL System Extension is required",
       u"This program requires the Tarvik Ostrel ZRL system extension.\n"
       u"https://www.tarvikostrel.com/zrl"},
      {run_failure::mount_failed, u"File Set Mounting Failed",
       u"Unable to mount contents of \"C:\\s.exe\".\n"},
      {run_failure::extraction_failed, u"File Set Extraction Failed",
       u"Unable to extract contents of \"C:\\s.exe\" to \"T:\\s-1\".\n"
       u"Check permissions and available free space.\n"},
      {run_failure::execution_failed, u"Execution Failed", u"\"a b.exe\" x"},
  };
  kv_mp_c mp;
  for (const auto& c : cases) {
    const failure_box_t box = mp_failure_box(&mp, c.failure, context);
    ASSERT_TRUE(box.caption && box.text);
    EXPECT_EQ(std::u16string(box.caption), c.caption);
    EXPECT_EQ(std::u16string(box.text), c.text);
  }
}

}  // namespace
