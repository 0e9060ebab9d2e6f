// Driver discovery over a directory of the test's own holding the driver
// file names of each case.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "base/pool.h"
#include "fsp/mount/driver_tag.h"
#include "fsp/mount/zrl_mount.h"

namespace {

struct tag_case_t {
  const char* what;
  std::vector<std::string> files;
  std::string tag;
};

const std::string kLongestTag(84, 'y');  // "zrlsys_" + 84 + ".control" is 99 bytes

std::vector<tag_case_t> tag_cases() {
  return {
      {"no driver file", {}, ""},
      {"textual maximum", {"zrlsys_9.sys", "zrlsys_10.sys"}, "9"},
      {"one driver", {"zrlsys_2024a.sys", "readme.txt"}, "2024a"},
      {"pattern ignores case, comparison folds it", {"ZRLSYS_ABD.SYS", "zrlsys_abc.sys"}, "ABD"},
      {"names that only look alike",
       {"zrlsys_7.sys.bak", "xzrlsys_8.sys", "zrlsys_8.sy", "zrlsys_5.SyS"},
       "5"},
      {"empty tag", {"zrlsys_.sys"}, ""},
      {"longest tag that fits", {"zrlsys_1.sys", "zrlsys_" + kLongestTag + ".sys"}, kLongestTag},
      {"a tag too long for the device name is passed over",
       {"zrlsys_1.sys", "zrlsys_" + kLongestTag + "y.sys"},
       "1"},
#ifndef _WIN32  // the Windows file system cannot hold both names
      {"equal without case: exact comparison decides", {"zrlsys_a.sys", "zrlsys_A.sys"}, "a"},
#endif
  };
}

TEST(DriverTag, GreatestTagOfTheDriverFiles) {
  int n = 0;
  for (const tag_case_t& c : tag_cases()) {
    const std::string dir = "drivers_case_" + std::to_string(n++);
    std::filesystem::remove_all(dir);
    std::filesystem::create_directory(dir);
    for (const std::string& f : c.files) std::ofstream(dir + "/" + f) << "driver";
    kv_mp_c mp;
    const char* tag = zrl_driver_tag_in(&mp, dir.c_str());
    ASSERT_NE(tag, nullptr) << c.what;
    EXPECT_EQ(tag, c.tag) << c.what;
    EXPECT_EQ(std::string(zrl_device_name_for(&mp, tag)), "zrlsys_" + c.tag + ".control")
        << c.what;
    std::filesystem::remove_all(dir);
  }
}

TEST(DriverTag, MissingDirectoryGivesTheEmptyTag) {
  kv_mp_c mp;
  EXPECT_STREQ(zrl_driver_tag_in(&mp, "no_such_drivers_dir"), "");
}

// No extension is installed on the test machines: the real driver
// directory holds no driver file (or, on POSIX, does not exist).
TEST(DriverTag, ControlDeviceNameOfThisMachineIsKept) {
  const char* name = zrl_control_device_name();
  EXPECT_STREQ(name, "zrlsys_.control");
  EXPECT_EQ(zrl_control_device_name(), name);
}

}  // namespace
