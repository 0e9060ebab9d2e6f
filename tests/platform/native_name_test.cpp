// NT object names built from paths.
#include <gtest/gtest.h>

#include <string>

#include "base/errors.h"
#include "platform/path.h"
#include "tests/platform/failing_alloc.h"

namespace {

// The current directory that relative paths resolve against; only the first field is given.
const path_context_t kContext{"C:\\work"};

// Built from nt() and nt_units, so the comparison does not depend on a terminator.
std::u16string nt_of(const native_name_t& name) { return {name.nt(), name.nt_units}; }

TEST(NativeName, EachRootGetsItsNamespace) {
  const struct {
    const char* path;
    const char16_t* nt;
  } cases[] = {
      {"C:\\x", u"\\??\\C:\\x"},
      {"d:/a/../b", u"\\??\\d:\\b"},
      {"\\\\server\\share\\x", u"\\??\\UNC\\server\\share\\x"},
      {"\\\\.\\pipe\\p", u"\\??\\pipe\\p"},
      {"\\\\.\\NUL", u"\\??\\NUL"},
      {"\\\\?\\C:\\x", u"\\??\\C:\\x"},
      {"\\\\=\\Device\\X", u"\\Device\\X"},
      {"\\x", u"\\x"},
      {"rel\\..\\r\xC3\xA9", u"\\??\\C:\\work\\r\u00E9"},
  };
  kv_mp_c pool;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    native_name_t name;
    ASSERT_EQ(path_native_name(&pool, &kContext, c.path, &name), 0u);
    EXPECT_EQ(nt_of(name), c.nt);
    EXPECT_EQ(name.nt_bytes(), 2 * std::u16string(c.nt).size());
    // The same text with "\\=" in front is a path naming the same object.
    EXPECT_EQ(std::u16string(name.text), u"\\\\=" + std::u16string(c.nt));
  }
}

TEST(NativeName, LengthIsCappedInUtf16Units) {
  // "\??\C:\" is 7 units; each "é" is one unit but two UTF-8 bytes.
  std::string longest = "C:\\";
  // The loop adds kMaxNativeNameUnits - 7 units, bringing the total to exactly the cap.
  for (size_t i = 7; i < kMaxNativeNameUnits; ++i) longest += "\xC3\xA9";
  kv_mp_c pool;
  native_name_t name;
  ASSERT_EQ(path_native_name(&pool, &kContext, longest.c_str(), &name), 0u);
  EXPECT_EQ(name.nt_units, kMaxNativeNameUnits);
  // Two bytes per unit, so the capped name is 0xFFFE bytes.
  EXPECT_EQ(name.nt_bytes(), 0xFFFE);
  // One more unit exceeds the cap; on failure text is left null.
  EXPECT_EQ(path_native_name(&pool, &kContext, (longest + "x").c_str(), &name), werr::invalid_name);
  EXPECT_EQ(name.text, nullptr);
}

TEST(NativeName, UnparsablePathsAndExhaustedPools) {
  kv_mp_c pool;
  native_name_t name;
  // No share after the server, a doubled separator, and a relative path with no context to resolve
  // it.
  EXPECT_EQ(path_native_name(&pool, &kContext, "\\\\bad", &name), werr::invalid_name);
  EXPECT_EQ(path_native_name(&pool, &kContext, "//srv//share", &name), werr::invalid_name);
  EXPECT_EQ(path_native_name(&pool, nullptr, "relative", &name), werr::invalid_name);

  // Its allocations are expected to fail, giving out_of_memory with text left null.
  failing_alloc_c none;
  EXPECT_EQ(path_native_name(&none, &kContext, "C:\\x", &name), werr::out_of_memory);
  EXPECT_EQ(name.text, nullptr);
}

}  // namespace
