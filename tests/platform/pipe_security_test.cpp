// The pipe security descriptor, byte by byte.
#include "platform/pipe_security.h"

#include <gtest/gtest.h>

#include <vector>

#include "base/errors.h"

namespace {

// S-1-5-21-1-2-3-1001
const std::vector<uint8_t> kUser = {
    1, 5, 0, 0, 0, 0, 0, 5,  // revision 1, five sub-authorities, authority 5
    21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0, 0xE9, 3, 0, 0};

std::vector<uint8_t> expected(uint8_t everyone_mask_top) {
  return {// descriptor: revision 1, DACL present and self-relative, DACL at 20
          1, 0, 0x04, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 20, 0, 0, 0,
          // ACL: revision 2, 128 bytes, 5 entries
          2, 0, 128, 0, 5, 0, 0, 0,
          // allow LocalSystem read and write
          0, 0, 20, 0, 0, 0, 0, 0xC0, 1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0,
          // deny network logons everything
          1, 0, 20, 0, 0, 0, 0, 0x10, 1, 1, 0, 0, 0, 0, 0, 5, 2, 0, 0, 0,
          // allow Everyone: read and write, or nothing
          0, 0, 20, 0, 0, 0, 0, everyone_mask_top, 1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0,
          // allow Administrators read and write
          0, 0, 24, 0, 0, 0, 0, 0xC0, 1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0,
          // allow the user read and write
          0, 0, 36, 0, 0, 0, 0, 0xC0, 1, 5, 0, 0, 0, 0, 0, 5, 21, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0,
          3, 0, 0, 0, 0xE9, 3, 0, 0};
}

std::vector<uint8_t> build(uint32_t flags) {
  pipe_security_t sd;
  EXPECT_EQ(pipe_security_build(kUser.data(), kUser.size(), flags, &sd), 0u);
  return {sd.bytes, sd.bytes + sd.size};
}

TEST(PipeSecurity, FiveEntriesWithEveryoneByFlag) {
  EXPECT_EQ(build(0), expected(0));
  EXPECT_EQ(build(listen_flag::process_user), expected(0));
  EXPECT_EQ(build(listen_flag::everyone), expected(0xC0));
}

TEST(PipeSecurity, LargestUserSidFits) {
  std::vector<uint8_t> sid(kMaxSidBytes, 7);
  sid[0] = 1;
  sid[1] = 15;
  pipe_security_t sd;
  ASSERT_EQ(pipe_security_build(sid.data(), sid.size(), 0, &sd), 0u);
  EXPECT_EQ(sd.size, kPipeSecurityMaxBytes);
  EXPECT_EQ(std::vector<uint8_t>(sd.bytes + sd.size - sid.size(), sd.bytes + sd.size), sid);
}

TEST(PipeSecurity, MalformedUserSidIsRefused) {
  std::vector<uint8_t> wrong_revision = kUser, too_many = kUser;
  wrong_revision[0] = 2;
  too_many[1] = 16;
  too_many.resize(8 + 4 * 16);
  const struct {
    const uint8_t* sid;
    size_t len;
  } cases[] = {{nullptr, 0},
               {kUser.data(), 7},
               {kUser.data(), kUser.size() - 4},
               {kUser.data(), kUser.size() + 4},
               {wrong_revision.data(), wrong_revision.size()},
               {too_many.data(), too_many.size()}};
  for (const auto& c : cases) {
    pipe_security_t sd;
    EXPECT_EQ(pipe_security_build(c.sid, c.len, 0, &sd), werr::invalid_parameter) << c.len;
  }
}

}  // namespace
