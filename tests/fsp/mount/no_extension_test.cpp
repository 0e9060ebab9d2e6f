// A machine without the kernel extension, as every test machine is: each
// entry point fails with the system's error at its first step and returns
// at once instead of waiting.
//
// Windows (and Wine) report the missing control device \Device\zrlsys_.control
// as file not found; the command tool C:\Windows\zrlcmd.exe is missing too,
// which is also file not found. On POSIX the device would be
// /dev/zrlsys_.control and the tool is not found either.
#include <gtest/gtest.h>

#include "base/errors.h"
#include "base/pin.h"
#include "fsp/mount/control_device.h"
#include "fsp/mount/zrl_mount.h"
#include "platform/file.h"

namespace {

TEST(NoExtension, EnsureStartedFailsWithFileNotFound) {
  zrl_connection_t c;
  EXPECT_EQ(zrl_connect(zrl_control_device_name(), kZrlControlInterface, &c),
            werr::file_not_found);
  EXPECT_EQ(c.handle, kInvalidHandle);
  EXPECT_EQ(zrl_ensure_started(process_pin(pin_index::terminate)), werr::file_not_found);
  EXPECT_EQ(zrl_ensure_started(nullptr), werr::file_not_found);
}

TEST(NoExtension, CreateMountFailsAndLeavesNoHandle) {
  kvsync_pin_c cancel;
  zrl_mount_options_t options;
  options.flags = 0xE4050;
  options.cancel = &cancel;
  options.texts[zrl_text::mount_name] = "Strix-0001";
  os_handle_t control = 12345;
  EXPECT_EQ(zrl_create_mount(&control, &options), werr::file_not_found);
  EXPECT_EQ(control, kInvalidHandle);
}

// A handle that is not the extension's refuses the identify request:
// Windows calls the control an invalid function, Wine not supported.
TEST(NoExtension, QueryOnAnotherHandleFails) {
  os_handle_t file;
  ASSERT_EQ(file_open("no_extension_query.bin", file_flag::create | file_flag::read_data, &file),
            0u);
  zrl_mount_info_t info;
  const uint32_t err = zrl_query_mount_info(file, &info);
  EXPECT_TRUE(err == werr::invalid_function || err == werr::not_supported) << err;
  file_close(file);
}

}  // namespace
