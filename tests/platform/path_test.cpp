// Path grammar, normalisation, joining and making absolute.
#include "platform/path.h"

#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "tests/platform/failing_alloc.h"

namespace {

// One expected parse; rows that expect an error fill only path and err, the rest default to zero.
struct parse_case {
  const char* path;
  uint32_t err;
  path_root root;
  bool absolute;
  // Offsets into the path: root_len ends the root, dir_len ends the directory part with its last
  // separator, and ext_pos is the last dot of the final name or the path length when there is
  // none; for c:\dir\f.tar.gz they are 2, 7 and 12, and a leading dot as in .bashrc is no
  // extension, giving 7.
  size_t root_len, dir_len, ext_pos;
};

constexpr uint32_t kBad = werr::invalid_name;
using R = path_root;

TEST(PathParse, RootDirectoryAndExtension) {
  // A drive is absolute only with a separator after the colon, which root_len leaves out; a
  // network root covers server and share, so \\srv\share has root_len 11.
  const parse_case cases[] = {
      parse_case{"", 0, R::none, false, 0, 0, 0}, parse_case{"a.txt", 0, R::none, false, 0, 0, 1},
      parse_case{".bashrc", 0, R::none, false, 0, 0, 7},
      parse_case{"a.b\\c", 0, R::none, false, 0, 4, 5},
      parse_case{"C:", 0, R::drive, false, 2, 2, 2},
      parse_case{"C:x.y", 0, R::drive, false, 2, 2, 3},
      parse_case{"c:\\dir\\f.tar.gz", 0, R::drive, true, 2, 7, 12},
      parse_case{"C:/", 0, R::drive, true, 2, 3, 3}, parse_case{"\\x", 0, R::rooted, true, 0, 1, 2},
      parse_case{"/", 0, R::rooted, true, 0, 1, 1},
      parse_case{"\\\\srv\\share", 0, R::network, true, 11, 11, 11},
      parse_case{"\\\\srv\\share\\d\\f", 0, R::network, true, 11, 14, 15},
      parse_case{"//srv/share/a.b", 0, R::network, true, 11, 12, 13},
      parse_case{"\\\\.\\pipe\\p", 0, R::network, true, 8, 9, 10},
      parse_case{"\\\\?\\C:\\x", 0, R::network, true, 6, 7, 8},
      parse_case{"\\\\=\\Device\\X", 0, R::native, true, 3, 11, 12},
      parse_case{"\\\\=\\", 0, R::native, true, 3, 4, 4},
      // Doubled leading separators that do not form a root.
      parse_case{"\\\\", kBad}, parse_case{"//", kBad}, parse_case{"\\\\srv", kBad},
      parse_case{"\\\\srv\\", kBad}, parse_case{"\\\\\\srv\\share", kBad},
      parse_case{"\\\\srv\\\\share", kBad}, parse_case{"\\\\=", kBad}, parse_case{"\\\\.\\", kBad},
      parse_case{"\\/?/", kBad}};
  for (const parse_case& c : cases) {
    SCOPED_TRACE(c.path);
    parsed_path_t info;
    ASSERT_EQ(path_parse(c.path, &info), c.err);
    // Failed parses leave the fields unchecked.
    if (c.err) continue;
    EXPECT_EQ(info.root, c.root);
    EXPECT_EQ(info.absolute, c.absolute);
    EXPECT_EQ(info.root_len, c.root_len);
    EXPECT_EQ(info.dir_len, c.dir_len);
    EXPECT_EQ(info.ext_pos, c.ext_pos);
  }
}

struct text_case {
  const char* in;
  const char* out;  // null: error 123
};

TEST(PathNormalize, CollapsesAndClimbs) {
  const text_case cases[] = {text_case{"a/b/../../../c", "..\\c"},
                             text_case{"C:/x/./y//z/", "C:\\x\\y\\z"},
                             text_case{"C:\\..", "C:\\"},
                             text_case{"C:\\a\\..\\..\\b", "C:\\b"},
                             text_case{"a\\b\\c\\...", "a"},
                             text_case{"...", "..\\.."},
                             text_case{"../x/../..", "..\\.."},
                             text_case{"", "."},
                             text_case{".", "."},
                             text_case{"a\\..", "."},
                             text_case{"a\\..\\C:x", ".\\C:x"},
                             text_case{"./c:", ".\\c:"},
                             text_case{"a...b\\.hidden\\", "a...b\\.hidden"},
                             text_case{"C:", "C:"},
                             text_case{"C:..", "C:.."},
                             text_case{"C:a\\..\\..", "C:.."},
                             text_case{"\\", "\\"},
                             text_case{"/a/../..", "\\"},
                             text_case{"///x", nullptr},
                             text_case{"\\\\srv\\share", "\\\\srv\\share"},
                             text_case{"//srv/share/x/../..", "\\\\srv\\share\\"},
                             text_case{"\\\\.\\C:", "\\\\.\\C:"},
                             text_case{"\\\\.\\pipe\\..\\p", "\\\\.\\pipe\\p"},
                             text_case{"\\\\?\\C:\\a\\..\\b", "\\\\?\\C:\\b"},
                             text_case{"\\\\=\\Device\\X\\..\\Y", "\\\\=\\Device\\Y"},
                             text_case{"//=/", "\\\\=\\"},
                             text_case{"\\\\srv\\\\share", nullptr}};
  kv_mp_c pool;
  for (const text_case& c : cases) {
    SCOPED_TRACE(c.in);
    char* out = nullptr;
    const uint32_t err = path_normalize(&pool, c.in, &out);
    if (!c.out) {
      EXPECT_EQ(err, werr::invalid_name);
      EXPECT_EQ(out, nullptr);
      continue;
    }
    ASSERT_EQ(err, 0u);
    EXPECT_STREQ(out, c.out);
  }
}

TEST(PathNormalize, LongPathsAndLongClimbs) {
  kv_mp_c pool;
  char* out = nullptr;
  std::string deep;
  for (int i = 0; i < 5000; ++i) deep += "dir/";
  ASSERT_EQ(path_normalize(&pool, ("C:/" + deep + "f").c_str(), &out), 0u);
  EXPECT_EQ(std::string(out).size(), 3 + 5000 * 4 + 1u);
  // 5002 climbs against 5000 relative components leave two, giving ..\..
  for (int i = 0; i < 5002; ++i) deep += "../";
  ASSERT_EQ(path_normalize(&pool, deep.c_str(), &out), 0u);
  EXPECT_STREQ(out, "..\\..");
  // One component of n dots climbs n - 1 levels: the output is three times
  // longer than the component.
  const std::string dots(3000, '.');
  ASSERT_EQ(path_normalize(&pool, dots.c_str(), &out), 0u);
  std::string expect = "..";
  // The 2999 climbs make 2 + 2998 × 3 = 8996 characters.
  for (int i = 1; i < 2999; ++i) expect += "\\..";
  EXPECT_EQ(out, expect);
}

TEST(PathNormalize, ExhaustedPoolIsOutOfMemory) {
  failing_alloc_c none;
  // Preset to a non-null value so the check shows the function itself writes null on failure.
  char* out = reinterpret_cast<char*>(1);
  EXPECT_EQ(path_normalize(&none, "a\\b", &out), werr::out_of_memory);
  EXPECT_EQ(out, nullptr);
}

TEST(PathJoin, OneBackslashBetweenTheParts) {
  // Separators at the seam shrink to one backslash while those inside name stay (a// and //b/c
  // give a\b/c); a missing or empty dir gives name alone, and a missing or empty name leaves a
  // trailing backslash.
  const struct {
    const char *dir, *name, *out;
  } cases[] = {{"C:\\x", "y", "C:\\x\\y"}, {"C:\\x\\", "\\y", "C:\\x\\y"},
               {"C:\\", "y", "C:\\y"},     {"a//", "//b/c", "a\\b/c"},
               {"\\", "y", "\\y"},         {"", "\\y", "\\y"},
               {nullptr, "y", "y"},        {"a", "", "a\\"},
               {"a", nullptr, "a\\"}};
  kv_mp_c pool;
  for (const auto& c : cases)
    EXPECT_STREQ(path_join(&pool, c.dir, c.name), c.out) << c.dir << "|" << c.name;
  failing_alloc_c none;
  // An allocation failure gives null.
  EXPECT_EQ(path_join(&none, "a", "b"), nullptr);
}

// Drive-directory callback: D reports an absolute directory, R a relative one, and any other drive
// null; joining onto an empty dir yields the text unchanged.
char* test_drive_dir(void*, malloc_i* mp, char drive) {
  const char* dir = drive == 'D' ? "D:\\dd" : drive == 'R' ? "rel" : nullptr;
  if (!dir) return nullptr;
  return path_join(mp, "", dir);
}

struct absolute_case {
  const char* base;
  const char* path;
  const char* out;  // null: error 123
};

TEST(PathMakeAbsolute, ResolvesAgainstBaseOrCurrentDirectory) {
  // Drive letters compare without case and come out upper-case; another drive uses the callback's
  // directory, or its root when none or a relative one is reported; a relative base is first made
  // absolute against the current directory, and a network path cannot climb above its share.
  const absolute_case cases[] = {
      absolute_case{nullptr, "", "C:\\work\\dir"},
      absolute_case{nullptr, "x/y", "C:\\work\\dir\\x\\y"},
      absolute_case{nullptr, "..\\..\\..\\x", "C:\\x"}, absolute_case{nullptr, "\\x", "\\x"},
      absolute_case{nullptr, "E:\\a\\..\\b", "E:\\b"},
      absolute_case{nullptr, "c:x", "C:\\work\\dir\\x"}, absolute_case{nullptr, "D:x", "D:\\dd\\x"},
      absolute_case{nullptr, "D:", "D:\\dd"}, absolute_case{nullptr, "E:x", "E:\\x"},
      // A drive whose current directory is reported relative gets its root.
      absolute_case{nullptr, "R:x", "R:\\x"}, absolute_case{"F:\\base", "x", "F:\\base\\x"},
      absolute_case{"F:\\base", "f:x", "F:\\base\\x"}, absolute_case{"F:\\base", "G:x", "G:\\x"},
      absolute_case{"rel", "x", "C:\\work\\dir\\rel\\x"},
      absolute_case{".", "x", "C:\\work\\dir\\x"}, absolute_case{"D:sub", "x", "D:\\dd\\sub\\x"},
      absolute_case{"\\\\srv\\sh\\b", "..\\..\\x", "\\\\srv\\sh\\x"},
      absolute_case{nullptr, "\\\\bad", nullptr}, absolute_case{"\\\\bad", "x", nullptr}};
  // The current directory is on drive C; test_drive_dir answers for the others.
  const path_context_t ctx{"C:\\work\\dir", test_drive_dir, nullptr};
  kv_mp_c pool;
  for (const absolute_case& c : cases) {
    SCOPED_TRACE(std::string(c.base ? c.base : "(none)") + " | " + c.path);
    char* out = nullptr;
    const uint32_t err = path_make_absolute(&pool, &ctx, c.base, c.path, &out);
    if (!c.out) {
      EXPECT_EQ(err, werr::invalid_name);
      continue;
    }
    ASSERT_EQ(err, 0u);
    EXPECT_STREQ(out, c.out);
  }
}

TEST(PathMakeAbsolute, NeedsAnAbsoluteCurrentDirectoryOnlyForRelativePaths) {
  kv_mp_c pool;
  char* out = nullptr;
  const path_context_t relative_cwd{"work"};
  // A relative current directory, or no context at all, cannot resolve a relative path.
  EXPECT_EQ(path_make_absolute(&pool, &relative_cwd, nullptr, "x", &out), werr::invalid_name);
  EXPECT_EQ(path_make_absolute(&pool, nullptr, nullptr, "x", &out), werr::invalid_name);
  // An absolute path needs no context and is only normalised.
  ASSERT_EQ(path_make_absolute(&pool, nullptr, nullptr, "C:/a/./b", &out), 0u);
  EXPECT_STREQ(out, "C:\\a\\b");
}

}  // namespace
