// The mount-create record byte by byte, the environment's part in it, the
// control-code formula and the identify exchange.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/errors.h"
#include "base/pool.h"
#include "fsp/mount/control_device.h"
#include "fsp/mount/mount_record.h"

#ifdef _WIN32
#include <windows.h>
#else
#include <cstdlib>
#endif

namespace {

using bytes_t = std::vector<uint8_t>;

// The whole literal, its NUL characters included.
template <size_t N>
std::string bytes_text(const char (&s)[N]) {
  return std::string(s, N - 1);
}

// Reads eight bytes little-endian by starting at the highest one and shifting each lower byte in.
uint64_t le64(const bytes_t& b, size_t at) {
  uint64_t v = 0;
  for (int i = 7; i >= 0; --i) v = v << 8 | b[at + i];
  return v;
}

uint32_t le32(const bytes_t& b, size_t at) {
  return uint32_t(b[at]) | uint32_t(b[at + 1]) << 8 | uint32_t(b[at + 2]) << 16 |
         uint32_t(b[at + 3]) << 24;
}

// The bytes 0xA0, 0xA1 and so on make the identifier recognisable, so a shifted or partial copy
// fails the comparison.
bytes_t pin_id() {
  bytes_t id(kZrlPinIdSize);
  for (size_t i = 0; i < id.size(); ++i) id[i] = static_cast<uint8_t>(0xA0 + i);
  return id;
}

// The default env has both fields null, as if neither variable were set. The bytes are copied into
// a vector before mp is destroyed. A failed build records a test failure and returns an empty
// vector.
bytes_t build(const zrl_mount_options_t& o, const zrl_mount_env_t& env = {}) {
  kv_mp_c mp;
  uint8_t* record = nullptr;
  size_t size = 0;
  const bytes_t id = pin_id();
  EXPECT_EQ(zrl_build_mount_record(&mp, &o, env, id.data(), &record, &size), 0u);
  return record ? bytes_t(record, record + size) : bytes_t();
}

std::string texts_of(const bytes_t& r) {
  return std::string(r.begin() + kZrlMountRecordFixed, r.end());
}

// Checks the half-open range [from, to).
bool all_zero(const bytes_t& r, size_t from, size_t to) {
  for (size_t i = from; i < to; ++i)
    if (r[i]) return false;
  return true;
}

// What the main sequence asks for: a ten-character mount name and nothing
// else gives 96 + 11 + 8 bytes.
TEST(MountRecord, MainSequenceRecordFieldByField) {
  zrl_mount_options_t o;
  o.flags = 0xE4050;
  o.channel = 0x1234;
  o.texts[zrl_text::mount_name] = "Strix-0001";
  const bytes_t r = build(o);
  ASSERT_EQ(r.size(), 115u);
  EXPECT_EQ(le32(r, 0), 0xE4050u);
  EXPECT_TRUE(all_zero(r, 4, 8));
  EXPECT_EQ(le64(r, 8), 0x1234u);
  EXPECT_EQ(le64(r, 16), ~uint64_t(0));
  EXPECT_EQ(le64(r, 24), ~uint64_t(0));  // the caller's 64-bit value
  EXPECT_EQ(le64(r, 32), ~uint64_t(0));  // no RAM cache size anywhere
  EXPECT_TRUE(all_zero(r, 40, 60));
  // Offset 60 holds the caller's value, as CallerValuesAndTextOrder shows. Left unset, it reads as
  // all ones here.
  EXPECT_EQ(le32(r, 60), 0xFFFFFFFFu);
  // Offsets 64 to 96 carry the pin identifier exactly as passed.
  EXPECT_EQ(bytes_t(r.begin() + 64, r.begin() + 96), pin_id());
  EXPECT_EQ(texts_of(r), bytes_text("Strix-0001\0\0\0\0\0\0\0\0\0"));
}

TEST(MountRecord, CallerValuesAndTextOrder) {
  zrl_mount_options_t o;
  o.flags = 0x44000;
  o.value = 0x7654321;
  o.value64 = 0x1122334455667788;
  o.ram_cache_size = 0x40000000;
  const char* texts[] = {"name", "t2", "app", "t4", "t5", "Q:", "t7", "t8", "t9"};
  for (int i = 0; i < zrl_text::count; ++i) o.texts[i] = texts[i];
  // The env here sets only the RAM cache size, "5". The caller's 0x40000000 is non-zero, so it
  // takes precedence.
  const bytes_t r = build(o, {nullptr, "5"});
  // Nine texts, each followed by its NUL: "name" is 5 bytes, "app" is 4, and the other seven are 3
  // each.
  ASSERT_EQ(r.size(), 96u + 5 + 3 + 4 + 3 + 3 + 3 + 3 + 3 + 3);
  // The drive-letter text is index 5 ("Q:"). Its first byte is copied to offset 4, and offsets 5
  // to 8 stay zero.
  EXPECT_EQ(r[4], 'Q');  // first byte of the drive letter
  EXPECT_TRUE(all_zero(r, 5, 8));
  EXPECT_EQ(le64(r, 24), 0x1122334455667788u);
  EXPECT_EQ(le64(r, 32), 0x40000000u);  // the caller's size wins
  EXPECT_EQ(le32(r, 60), 0x7654321u);
  // The drive letter comes last.
  EXPECT_EQ(texts_of(r), bytes_text("name\0t2\0app\0t4\0t5\0t7\0t8\0t9\0Q:\0"));
}

TEST(MountRecord, ApplicationIdFromTheEnvironment) {
  struct app_case_t {
    const char* caller;
    const char* env;
    const char* expected;
  } cases[] = {
      {"caller", nullptr, "caller"}, {"caller", "", "caller"}, {"caller", "env", "env"},
      {nullptr, "env", "env"},       {nullptr, nullptr, ""},
  };
  // A non-empty environment value replaces the caller's. An empty one falls back to the caller.
  // With neither, the text is empty.
  for (const app_case_t& c : cases) {
    zrl_mount_options_t o;
    o.texts[zrl_text::mount_name] = "m";
    o.texts[zrl_text::app_id] = c.caller;
    const bytes_t r = build(o, {c.env, nullptr});
    const std::string texts = texts_of(r);
    // Skipping 3 bytes passes "m\0" and the empty second text, landing on the application id,
    // which is the third text.
    EXPECT_EQ(std::string(texts.c_str() + 3), c.expected) << (c.env ? c.env : "(unset)");
    // The six bytes are the NULs of the six empty texts after the application id.
    EXPECT_EQ(r.size(), 96u + 2 + 1 + strlen(c.expected) + 1 + 6);
  }
}

TEST(MountRecord, RamCacheSizeFromTheEnvironment) {
  struct ram_case_t {
    uint64_t caller;
    const char* env;
    uint64_t expected;
  } cases[] = {
      {0, nullptr, ~uint64_t(0)},  {0, "", ~uint64_t(0)},    {0, "abc", ~uint64_t(0)},
      {0, "yes", ~uint64_t(0)},    {0, "123", 123},          {0, "0x20", 32},
      {0, "+7", 7},                {0, "-2", ~uint64_t(1)},  {0, "64MB", 64},
      {0x1000, nullptr, 0x1000},   {0x1000, "5", 0x1000},
  };
  // A caller value of 0 means none was given. Then "0x20" reads as hex, a leading "+" is accepted,
  // and "-2" wraps to ~1. "64MB" keeps its leading digits. Text with no leading digits gives all
  // ones, as does an absent or empty value.
  for (const ram_case_t& c : cases)
    EXPECT_EQ(zrl_ram_cache_size(c.caller, c.env), c.expected) << (c.env ? c.env : "(unset)");
}

// A null value removes the variable on both platforms.
void set_variable(const char* name, const char* value) {
#ifdef _WIN32
  SetEnvironmentVariableA(name, value);
#else
  value ? setenv(name, value, 1) : unsetenv(name);
#endif
}

// This changes the process environment and leaves both variables unset afterwards.
TEST(MountRecord, EnvironmentVariablesAreRead) {
  set_variable("ZRLAPI_APP_ID", "strix");
  set_variable("ZRLAPI_RAM_CACHE_SIZE", "0x100");
  kv_mp_c mp;
  zrl_mount_env_t env = zrl_mount_env(&mp);
  EXPECT_STREQ(env.app_id, "strix");
  EXPECT_STREQ(env.ram_cache_size, "0x100");
  set_variable("ZRLAPI_APP_ID", nullptr);
  set_variable("ZRLAPI_RAM_CACHE_SIZE", nullptr);
  env = zrl_mount_env(&mp);
  EXPECT_EQ(env.app_id, nullptr);
  EXPECT_EQ(env.ram_cache_size, nullptr);
}

// A buffered, any-access control of device type 0x22, function 0x800 +
// base + operation.
TEST(ControlCode, Formula) {
  // Example for create_mount with base 0: the function is 0x800 + 0 + 3 = 0x803. Shifted left by 2
  // that is 0x200C, and with 0x22 in bits 16 and up the code is 0x22200C. With base -1 the
  // function drops to 0x802, giving 0x222008.
  struct code_case_t {
    int32_t base;
    uint32_t op;
    uint32_t code;
  } cases[] = {
      {0, zrl_op::create_mount, 0x22200C}, {0, zrl_op::start_check, 0x222038},
      {0, zrl_op::cancel, 0x222048},       {0x20, zrl_op::mount_info, 0x222228},
      {-1, zrl_op::create_mount, 0x222008},
  };
  for (const code_case_t& c : cases) {
    const uint32_t code = zrl_control_code(c.base, c.op);
    EXPECT_EQ(code, c.code) << c.base << "+" << c.op;
    EXPECT_EQ(code >> 16, 0x22u);
    EXPECT_EQ(code & 0xC003, 0u);  // buffered, any access
  }
}

// Prefilling with 0x5A exposes any byte the request leaves unwritten.
TEST(Identify, RequestBuffer) {
  uint8_t buf[kZrlIdentifySize];
  memset(buf, 0x5A, sizeof buf);
  zrl_identify_request(buf, kZrlControlInterface.name);
  const bytes_t b(buf, buf + sizeof buf);
  EXPECT_TRUE(all_zero(b, 0, 8));
  EXPECT_EQ(le32(b, 8), 0xFFFFFFFFu);
  EXPECT_TRUE(all_zero(b, 12, 32));
  EXPECT_STREQ(reinterpret_cast<const char*>(buf + 32), "com.tarvikos.zrl.control");
  // "com.tarvikos.zrl.control" is 24 characters. Everything from its NUL at offset 56 to the end
  // must be zero.
  EXPECT_TRUE(all_zero(b, 32 + 24, kZrlIdentifySize));

  // A name longer than its 80 bytes is cut and still terminated.
  const std::string long_name(100, 'n');
  zrl_identify_request(buf, long_name.c_str());
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(buf + 32)), long_name.substr(0, 79));
  // The name field runs to the buffer's end, so its last byte is the terminator.
  EXPECT_EQ(buf[kZrlIdentifySize - 1], 0);
}

TEST(Identify, VersionWindow) {
  struct window_case_t {
    const zrl_interface_t& want;
    uint32_t version, oldest;
    uint32_t err;
  } cases[] = {
      {kZrlControlInterface, 10, 12, 0},    {kZrlControlInterface, 15, 1, 0},
      {kZrlControlInterface, 9, 9, 1305},   {kZrlControlInterface, 14, 13, 1305},
      {kZrlControlInterface, 0, 0, 1305},  // a device that wrote nothing back
      {kZrlPinInterface, 1, 1, 0},          {kZrlPinInterface, 0, 0, 1305},
      {kZrlPinInterface, 3, 2, 1305},
  };
  for (const window_case_t& c : cases) {
    uint8_t buf[kZrlIdentifySize];
    zrl_identify_request(buf, c.want.name);
    // Only the low byte of each version is written; the rest stays as the request left it.
    buf[0] = static_cast<uint8_t>(c.version);
    buf[4] = static_cast<uint8_t>(c.oldest);
    if (c.version) memcpy(buf + 8, "\xF0\xFF\xFF\xFF", 4);  // base -16
    int32_t base = 99;
    EXPECT_EQ(zrl_identify_answer(buf, c.want, &base), c.err)
        << c.want.name << " " << c.version << "/" << c.oldest;
    // The base is written only when the answer is accepted. A rejected answer leaves the caller's
    // 99.
    EXPECT_EQ(base, c.err ? 99 : -16);
  }
}

}  // namespace
