// The process identity strings, the SID text and the temporary directory.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/str.h"
#include "platform/identity.h"
#include "platform/identity_source.h"
#include "platform/process_info.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

TEST(SidText, FormatsAuthorityAndSubAuthorities) {
  const uint32_t domain[] = {21, 1004336348, 1177238915, 682003330, 512};
  const uint32_t world[] = {0};
  // Forty sub-authorities of ten digits each need over 440 characters, which is past the length
  // the function accepts.
  std::vector<uint32_t> many(40, 4294967295u);
  struct {
    uint8_t authority[6];
    const uint32_t* subs;
    size_t count;
    const char* expect;
  } cases[] = {
      {{0, 0, 0, 0, 0, 5}, domain, 5, "S-1-5-21-1004336348-1177238915-682003330-512"},
      {{0, 0, 0, 0, 0, 1}, world, 1, "S-1-1-0"},
      {{0, 0, 1, 2, 3, 4}, world, 0, "S-1-16909060"},
      {{0, 1, 0, 0, 0, 0x2a}, world, 1, "S-1-0x00010000002a-0"},
      {{0, 0, 0, 0, 0, 5}, many.data(), many.size(), nullptr},  // over 300 characters
  };
  for (const auto& c : cases) {
    kv_mp_c mp;
    const char* text = mp_sid_text(&mp, 1, c.authority, c.subs, c.count);
    if (c.expect) {
      EXPECT_STREQ(c.expect, text);
    } else {
      EXPECT_EQ(nullptr, text);
    }
  }
}

std::string narrow_of(const char16_t* wide) {
  kv_mp_c mp;
  // The text is copied into the std::string before the pool is destroyed on return.
  return mp_wide_to_narrow(&mp, wide);
}

TEST(Identity, ExecutableNamesAgreeWithTheSystem) {
  kv_mp_c mp;
  const std::string own = mp_own_executable_path(&mp);
  const std::string path = identity(identity_id::executable_path);
  EXPECT_EQ(own, path);
  const std::string dir = identity(identity_id::executable_dir);
  // The directory must be a strict prefix of the path, followed by a separator.
  ASSERT_LT(dir.size(), path.size());
  EXPECT_EQ(dir, path.substr(0, dir.size()));
  EXPECT_TRUE(path[dir.size()] == '\\' || path[dir.size()] == '/');
  // The expected name has no extension, so it matches on every platform.
  EXPECT_STREQ("platform_file_identity_test", identity(identity_id::executable_name));
  // Each narrow value must equal the conversion of its wide form.
  for (auto id : {identity_id::executable_path, identity_id::executable_dir,
                  identity_id::executable_name, identity_id::current_dir, identity_id::session,
                  identity_id::user, identity_id::computer_name})
    EXPECT_EQ(identity(id), narrow_of(identity_wide(id)));
}

TEST(Identity, ValuesArePublishedOnce) {
  const std::string before = identity(identity_id::current_dir);
  const auto cwd = std::filesystem::current_path();
  std::filesystem::current_path(cwd.parent_path());
  // The current directory has already changed, yet the value is the one taken before, which shows
  // it was stored when first read.
  EXPECT_EQ(before, identity(identity_id::current_dir));  // captured on first use
  std::filesystem::current_path(cwd);

  std::vector<const char*> seen(8);
  std::vector<std::thread> threads;
  for (auto& slot : seen)
    threads.emplace_back([&slot] { slot = identity(identity_id::computer_name); });
  for (auto& t : threads) t.join();
  // Pointers, not texts, are compared, so all eight threads must receive the single stored copy.
  for (const char* p : seen) EXPECT_EQ(seen[0], p);
}

TEST(Identity, UserIsTheSidText) {
  kv_mp_c mp;
  char* text = nullptr;
  ASSERT_EQ(0u, user_sid_text(&mp, true, &text));
  EXPECT_STREQ(text, identity(identity_id::user));
#ifdef _WIN32
  EXPECT_EQ(0, std::string(text).rfind("S-1-", 0)) << text;
#else
  // Outside Windows the user text is the numeric user id.
  EXPECT_EQ(std::to_string(getuid()), text);
#endif
}

TEST(Identity, TemporaryDirectoryComesFromTemp) {
  kv_mp_c mp;
#ifdef _WIN32
  SetEnvironmentVariableW(L"TEMP", L"C:\\scratch");
  EXPECT_STREQ("C:\\scratch", mp_temp_directory(&mp));
  SetEnvironmentVariableW(L"TEMP", nullptr);
#else
  unsetenv("TEMP");
  // TEMP was removed first, so only the differently cased Temp can supply the answer.
  setenv("Temp", "/scratch", 1);  // the name is matched without regard to case
  EXPECT_STREQ("/scratch", mp_temp_directory(&mp));
  unsetenv("Temp");
#endif
  // With the variable removed, no directory is found and the result is null.
  EXPECT_EQ(nullptr, mp_temp_directory(&mp));
}

}  // namespace
