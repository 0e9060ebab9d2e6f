// Symbolic links: the names stored for a target, and links made, followed,
// fixed up and removed on real directories.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "platform/file.h"
#include "platform/file_tree.h"
#include "platform/link_target.h"
#include "platform/symlink.h"
#include "tests/platform/file_scratch.h"

namespace {

TEST(LinkTarget, SubstituteAndPrintNames) {
  struct {
    const char* target;
    const char* substitute;
    const char* print;
    bool relative;
  } cases[] = {
      {"/mnt/d/data", "\\??\\D:\\data", "D:\\data", false},
      {"/mnt/c", "\\??\\C:\\", "C:\\", false},  // the drive's root, not its volume
      {"/mnt/dx/y", "\\mnt\\dx\\y", "\\mnt\\dx\\y", false},
      {"C:/x/./y//z/", "\\??\\C:\\x\\y\\z", "C:\\x\\y\\z", false},
      {"\\\\srv\\share\\x", "\\??\\UNC\\srv\\share\\x", "\\\\srv\\share\\x", false},
      {"\\\\.\\pipe\\p", "\\??\\pipe\\p", "pipe\\p", false},
      {"../lib/x", "..\\lib\\x", "..\\lib\\x", true},
      {"a/b/../../../c", "..\\c", "..\\c", true},
      {"sibling", "sibling", "sibling", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.target);
    kv_mp_c mp;
    link_target_t names;
    ASSERT_EQ(0u, link_target_names(&mp, c.target, &names));
    EXPECT_STREQ(c.substitute, names.substitute);
    EXPECT_STREQ(c.print, names.print);
    EXPECT_EQ(c.relative, names.relative);
  }
  kv_mp_c mp;
  link_target_t names;
  EXPECT_EQ(werr::invalid_name, link_target_names(&mp, "\\\\", &names));
}

TEST(Privilege, EnablesByName) {
#ifdef _WIN32
  EXPECT_EQ(0u, enable_privilege("SeChangeNotifyPrivilege"));  // held by every token
  EXPECT_EQ(1313u, enable_privilege("SeNoSuchPrivilege"));     // no such privilege
#else
  EXPECT_EQ(0u, enable_privilege("SeCreateSymbolicLinkPrivilege"));  // none are needed here
#endif
}

namespace fs = std::filesystem;
using FileLink = FileScratch;

// Where links cannot be set, the entry made for one does not stay behind.
TEST_F(FileLink, FailedLinkLeavesNothing) {
  if (!running_under_wine()) GTEST_SKIP() << "links work here";
  fs::create_directory(rel("target"));
  EXPECT_NE(0u, create_symbolic_link(at("link").c_str(), kInvalidHandle, "target", nullptr));
  EXPECT_FALSE(present("link"));
}

TEST_F(FileLink, LinksFollowFixUpAndDeleteAlone) {
  if (running_under_wine()) GTEST_SKIP() << "Wine makes no symbolic links";
  fs::create_directory(rel("target"));
  write_text("target/canary", "keep");
  bool relative = false;
  ASSERT_EQ(0u, create_symbolic_link(at("rel").c_str(), kInvalidHandle, "target", &relative));
  EXPECT_TRUE(relative);
  ASSERT_EQ(0u, create_symbolic_link(at("abs").c_str(), kInvalidHandle, at("target").c_str(),
                                     &relative));
  EXPECT_FALSE(relative);
  for (const char* link : {"rel", "abs"}) {
    SCOPED_TRACE(link);
    EXPECT_EQ(0u, file_exists(at(std::string(link) + "\\canary").c_str(), nullptr));
    file_info_t info;
    ASSERT_EQ(0u, file_info_path(at(link).c_str(), false, &info));
    EXPECT_TRUE(info.symlink);
    EXPECT_EQ(0u, fix_symbolic_link(at(link).c_str()));
  }
  EXPECT_EQ(werr::already_exists,
            create_symbolic_link(at("rel").c_str(), kInvalidHandle, "target", nullptr));

  // Made before its target exists, a link resolves once the target appears;
  // on Windows the fix-up also turns the file link into a directory link.
  ASSERT_EQ(0u, create_symbolic_link(at("early").c_str(), kInvalidHandle, "later/", nullptr));
  EXPECT_EQ(werr::file_not_found, fix_symbolic_link(at("early").c_str()));
  fs::create_directory(rel("later"));
  EXPECT_EQ(0u, fix_symbolic_link(at("early").c_str()));
  EXPECT_EQ(0u, file_exists(at("early\\.").c_str(), nullptr));
#ifdef _WIN32
  file_info_t early;
  ASSERT_EQ(0u, file_info_path(at("early").c_str(), false, &early));
  EXPECT_TRUE(early.directory && early.symlink);
#endif

  for (const char* link : {"rel", "abs", "early"}) EXPECT_EQ(0u, delete_entry(at(link).c_str()));
  EXPECT_EQ("keep", read_text("target/canary"));
}

}  // namespace
