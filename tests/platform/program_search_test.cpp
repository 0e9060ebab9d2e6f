// Program search: directory order, the path and extension lists, and what
// counts as found.
#include "platform/program_search.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/errors.h"
#include "tests/platform/failing_alloc.h"

namespace {

using list = std::vector<std::string>;

// A file system of a few files that records every candidate it is asked
// about.
struct fake_fs_t {
  std::set<std::string> files;
  list tried;
};

// Records every candidate before answering, so tests can check the order of the search as well as
// its result.
bool accept(void* arg, const char* candidate) {
  auto* fs = static_cast<fake_fs_t*>(arg);
  fs->tried.emplace_back(candidate);
  return fs->files.count(candidate) != 0;
}

// The PATH has an empty entry between two directories and a trailing ';'; the null pointer ends
// the list.
const char* const kProcessEnv[] = {"PATH=C:\\p1;;C:\\p2;", "PATHEXT=.COM;.EXE", nullptr};

struct search_result_t {
  uint32_t err;
  std::string found;
  list tried;
};

// Uses fixed base and current directories; the current one ends in '\\', yet the candidates show
// no doubled separator. The result holds the error, the found path or "" when none, and the
// candidates tried.
search_result_t run(const char* name, std::set<std::string> files,
                    const char* const* own_env = nullptr,
                    const char* const* process_env = kProcessEnv) {
  fake_fs_t fs{std::move(files)};
  program_search_t search;
  search.base_dir = "C:\\base";
  search.current_dir = "C:\\cwd\\";
  search.own_env = own_env;
  search.process_env = process_env;
  search.accept = accept;
  search.arg = &fs;
  kv_mp_c pool;
  char* found = nullptr;
  const uint32_t err = program_search(&pool, &search, name, &found);
  return {err, found ? found : "", fs.tried};
}

// The order is base directory, current directory, then each PATH entry, with every PATHEXT
// extension tried in turn in each; the search stops at the first accepted file, here the last
// candidate.
TEST(ProgramSearch, TriesEveryExtensionInEachDirectoryInOrder) {
  const search_result_t r = run("setup", {"C:\\p2\\setup.EXE"});
  EXPECT_EQ(r.err, 0u);
  EXPECT_EQ(r.found, "C:\\p2\\setup.EXE");
  // Never bare; the empty PATH entry is skipped.
  EXPECT_EQ(r.tried, (list{"C:\\base\\setup.COM", "C:\\base\\setup.EXE", "C:\\cwd\\setup.COM",
                           "C:\\cwd\\setup.EXE", "C:\\p1\\setup.COM", "C:\\p1\\setup.EXE",
                           "C:\\p2\\setup.COM", "C:\\p2\\setup.EXE"}));
}

TEST(ProgramSearch, NameWithAListedExtensionIsTriedUnchanged) {
  // ".exe" matches the listed ".EXE" regardless of case, so the relative name is tried with
  // nothing appended, and the search stops once the current directory holds it.
  const search_result_t r = run("x64\\Setup.exe", {"C:\\cwd\\x64\\Setup.exe"});
  EXPECT_EQ(r.err, 0u);
  EXPECT_EQ(r.found, "C:\\cwd\\x64\\Setup.exe");
  EXPECT_EQ(r.tried, (list{"C:\\base\\x64\\Setup.exe", "C:\\cwd\\x64\\Setup.exe"}));
}

TEST(ProgramSearch, AbsoluteNameIsTriedOnce) {
  // An absolute name is tried only in its own directory: with each extension when it has none, or
  // once when it ends in a listed one.
  search_result_t r = run("D:\\tools\\app", {"D:\\tools\\app.EXE"});
  EXPECT_EQ(r.found, "D:\\tools\\app.EXE");
  EXPECT_EQ(r.tried, (list{"D:\\tools\\app.COM", "D:\\tools\\app.EXE"}));

  r = run("D:\\tools\\none.exe", {});
  EXPECT_EQ(r.err, werr::file_not_found);
  EXPECT_EQ(r.tried, list{"D:\\tools\\none.exe"});
}

TEST(ProgramSearch, OwnEnvironmentSuppliesTheLists) {
  // The launcher's own PATH and PATHEXT replace the process's; names match
  // case-insensitively.
  const char* const own[] = {"path=C:\\own", "PathExt=.bat", nullptr};
  // The launcher's own PATH replaces C:\p1 and C:\p2, so the go.COM there is never tried.
  search_result_t r = run("go", {"C:\\own\\go.bat", "C:\\p1\\go.COM"}, own);
  EXPECT_EQ(r.found, "C:\\own\\go.bat");
  EXPECT_EQ(r.tried, (list{"C:\\base\\go.bat", "C:\\cwd\\go.bat", "C:\\own\\go.bat"}));

  // Without PATH in its own environment the process's PATH is not used;
  // without PATHEXT the process's extensions apply.
  const char* const bare[] = {"OTHER=1", nullptr};
  r = run("go", {"C:\\p1\\go.COM"}, bare);
  EXPECT_EQ(r.err, werr::file_not_found);
  EXPECT_EQ(r.tried,
            (list{"C:\\base\\go.COM", "C:\\base\\go.EXE", "C:\\cwd\\go.COM", "C:\\cwd\\go.EXE"}));
}

// An unset or empty PATHEXT falls back to lowercase .com, .exe, .bat and .cmd; empty entries are
// skipped; long entries are cut, ".verylongext" to ".verylon"; a name that already ends in the
// whole long extension is tried unchanged.
TEST(ProgramSearch, ExtensionListFallbacksAndCap) {
  const struct {
    const char* pathext;  // null: not set in the process either
    const char* name;
    list tried;
  } cases[] = {
      {nullptr, "a", {"C:\\base\\a.com", "C:\\base\\a.exe", "C:\\base\\a.bat", "C:\\base\\a.cmd"}},
      {"PATHEXT=",
       "a",
       {"C:\\base\\a.com", "C:\\base\\a.exe", "C:\\base\\a.bat", "C:\\base\\a.cmd"}},
      {"PATHEXT=;;.exe;", "a", {"C:\\base\\a.exe"}},
      {"PATHEXT=.verylongext;.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9",
       "a",
       {"C:\\base\\a.verylon",
        "C:\\base\\a.\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9"}},
      {"PATHEXT=.verylongext", "a.VERYLONGEXT", {"C:\\base\\a.VERYLONGEXT"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.pathext ? c.pathext : "(unset)");
    // With an empty PATH only the base directory is searched; the last expected candidate is the
    // only file, so every earlier candidate must be tried first.
    const char* const env[] = {"PATH=", c.pathext, nullptr};
    const search_result_t r = run(c.name, {c.tried.back()}, nullptr, env);
    EXPECT_EQ(r.err, 0u);
    EXPECT_EQ(r.tried, c.tried);
  }
}

// With extension_rules off, the name is tried bare, ':' splits the list, and the empty entry is
// skipped; candidates are still joined with '\\'.
TEST(ProgramSearch, BareNamesWithoutExtensionRules) {
  fake_fs_t fs{{"/b\\tool"}};
  const char* const env[] = {"PATH=/a::/b", nullptr};
  program_search_t search;
  search.process_env = env;
  search.extension_rules = false;
  search.list_separator = ':';
  search.accept = accept;
  search.arg = &fs;
  kv_mp_c pool;
  char* found = nullptr;
  ASSERT_EQ(program_search(&pool, &search, "tool", &found), 0u);
  EXPECT_STREQ(found, "/b\\tool");
  EXPECT_EQ(fs.tried, (list{"/a\\tool", "/b\\tool"}));
}

TEST(ProgramSearch, BadNamesAndExhaustedPools) {
  // These names fail with file_not_found before any candidate reaches accept.
  for (const char* name : {"", "\\\\bad", "//srv"}) {
    const search_result_t r = run(name, {});
    EXPECT_EQ(r.err, werr::file_not_found) << name;
    EXPECT_EQ(r.tried, list{}) << name;
  }
  fake_fs_t fs{{"C:\\base\\a.COM"}};
  program_search_t search;
  search.base_dir = "C:\\base";
  search.process_env = kProcessEnv;
  search.accept = accept;
  search.arg = &fs;
  failing_alloc_c none;
  char* found = nullptr;
  // A null name fails with file_not_found even from a pool that cannot allocate; a real name gives
  // out_of_memory and leaves `found` null.
  EXPECT_EQ(program_search(&none, &search, nullptr, &found), werr::file_not_found);
  EXPECT_EQ(program_search(&none, &search, "a", &found), werr::out_of_memory);
  EXPECT_EQ(found, nullptr);
}

}  // namespace
