// The running module's own OPTION and FILE resources, compiled in by windres.
#include <gtest/gtest.h>

#include "platform/resources.h"
#include "stub/options.h"

namespace {

TEST(ModuleResources, LookupsIgnoreCaseAndReadUpToTheSize) {
  size_t size = 0;
  const void* data = own_resources()->find("Option", "run_EXE", &size);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(size, 55u);  // stored without a terminating zero
  kv_mp_c mp;
  stub_options_t o;
  read_stub_options(own_resources(), &mp, &o);
  EXPECT_TRUE(o.use_stderr);
  EXPECT_FALSE(o.mount_payload);
  EXPECT_TRUE(o.extract_payload);
  EXPECT_STREQ(o.run_exe, "arm\\strix-setup.exe;x64\\strix-setup.exe;strix-setup.exe");
  EXPECT_EQ(o.splash_time, 16);
  EXPECT_EQ(o.splash.data, nullptr);  // zero-length FILE counts as absent
  ASSERT_EQ(o.support.size, 4u);
  EXPECT_EQ(static_cast<const unsigned char*>(o.support.data)[3], 1);
  EXPECT_EQ(own_resources()->find("file", "nothing", &size), nullptr);
}

}  // namespace
