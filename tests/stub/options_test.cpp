/*
 * Checks how stub options are read from a resource source: boolean and number texts with their
 * defaults, text options that end at a zero byte or at the resource size, FILE resources where an
 * empty one counts as absent, and the full option set with its defaults. Each test fills a
 * memory_resources_c with upper-case keys and looks them up in lower case, so every lookup also
 * exercises the case-blind match.
 */
#include "stub/options.h"

#include <gtest/gtest.h>

#include <string>

#include "memory_resources.h"

namespace {

using std::string_literals::operator""s;

// One boolean text, the value the option holds before the call, and the value it must hold after.
struct bool_case_t {
  const char* text;
  bool default_value;
  bool expected;
};

TEST(Options, BooleanTextsAndDefaults) {
  // Words in any case, decimal and hex numbers, surrounding spaces and a single letter all appear
  // here; the two empty texts show that an empty resource leaves whichever default was passed in.
  const bool_case_t cases[] = {
      {"FALSE", true, false}, {"No", true, false},     {"off", true, false},
      {"0", true, false},     {"1", false, true},      {"0x10", false, true},
      {"Enabled", false, true}, {" yes ", false, true}, {"d", true, false},
      {"maybe", true, false},  // neither word nor number: 0
      {"", true, true},        // empty keeps the default
      {"", false, false},
  };
  for (const auto& c : cases) {
    // A fresh source per case, so the only MOUNT_PAYLOAD entry is the one under test.
    memory_resources_c res;
    res.add("OPTION", "MOUNT_PAYLOAD", c.text);
    bool value = c.default_value;
    bool_option(&res, "mount_payload", &value);
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
  }
  // With no resource at all, the default must also survive.
  memory_resources_c none;
  bool absent = true;
  bool_option(&none, "mount_payload", &absent);
  EXPECT_TRUE(absent);
}

TEST(Options, NumberOption) {
  memory_resources_c res;
  res.add("OPTION", "SPLASH_TIME", "1500");
  // A sign before a hex prefix is accepted: "-0x10" must read as -16.
  res.add("OPTION", "NEGATIVE", "-0x10");
  int32_t time = 0, negative = 0, absent = 7;
  number_option(&res, "splash_time", &time);
  number_option(&res, "negative", &negative);
  number_option(&res, "absent", &absent);
  EXPECT_EQ(time, 1500);
  EXPECT_EQ(negative, -16);
  EXPECT_EQ(absent, 7);
}

// Text options are cut at the first zero byte or at the resource size, whichever comes first, and
// a missing one gives an empty string rather than null.
TEST(Options, TextStopsAtZeroOrSizeAndEmptyFileIsAbsent) {
  memory_resources_c res;
  res.add("OPTION", "RUN_EXE", "a.exe;b.exe");         // no terminating zero
  res.add("OPTION", "SPLASH_TITLE", "Setup\0junk"s);  // stops at the zero
  res.add("FILE", "SPLASH", "");
  res.add("FILE", "SUPPORT", "PK\0\1"s);
  kv_mp_c mp;
  EXPECT_STREQ(text_option(&res, "run_exe", &mp), "a.exe;b.exe");
  EXPECT_STREQ(text_option(&res, "splash_title", &mp), "Setup");
  EXPECT_STREQ(text_option(&res, "missing", &mp), "");
  EXPECT_EQ(find_file_resource(&res, "file", "splash").data, nullptr);
  EXPECT_EQ(find_file_resource(&res, "file", "support").size, 4u);
  // An empty type or an empty name finds nothing, even though a matching resource exists.
  EXPECT_EQ(find_file_resource(&res, "", "support").data, nullptr);
  EXPECT_EQ(find_file_resource(&res, "file", "").data, nullptr);
}

TEST(Options, StubOptionsDefaultsAndEmptyRunList) {
  memory_resources_c res;
  // An empty RUN_EXE still ends as "autorun.exe", and the options that aren't given keep their
  // defaults.
  res.add("OPTION", "RUN_EXE", "");
  res.add("OPTION", "USE_STDERR", "true");
  kv_mp_c mp;
  stub_options_t o;
  read_stub_options(&res, &mp, &o);
  EXPECT_TRUE(o.use_stderr);
  EXPECT_FALSE(o.require_administrator);
  EXPECT_FALSE(o.verify_media);
  EXPECT_TRUE(o.mount_payload);
  EXPECT_TRUE(o.extract_payload);
  EXPECT_STREQ(o.run_exe, "autorun.exe");
  EXPECT_STREQ(o.splash_title, "Extracting");
  EXPECT_EQ(o.splash_time, 0);
  EXPECT_EQ(o.support.data, nullptr);
}

}  // namespace
