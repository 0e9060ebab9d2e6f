// The identity strings: each computed on first use and published with a
// compare-exchange; a thread that loses the race frees its copy. Values are
// kept in UTF-8 and UTF-16 until the process ends.
#include "platform/identity.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

#include "base/format.h"
#include "base/str.h"
#include "platform/identity_source.h"
#include "platform/path.h"

// The two derived ids give null here because value_of builds them in derived. A nonzero result
// from user_sid_text gives null, so the default is used.
char* identity_source(malloc_i* mp, identity_id id) {
  char* text = nullptr;
  switch (id) {
    case identity_id::executable_path:
      return sys_executable_path(mp);
    case identity_id::current_dir:
      return sys_current_directory(mp);
    case identity_id::session:
      return sys_session_text(mp);
    case identity_id::user:
      return user_sid_text(mp, false, &text) ? nullptr : text;
    case identity_id::computer_name:
      return sys_computer_name(mp);
    case identity_id::executable_dir:
    case identity_id::executable_name:
      break;
  }
  return nullptr;
}

namespace {

constexpr size_t kIdentityCount = 7;
constexpr size_t kMaxSidChars = 300;

struct identity_value_t {
  char* narrow;
  char16_t* wide;
};

// Static zero initialisation starts every slot at null; each slot is set at most once.
std::atomic<identity_value_t*> g_values[kIdentityCount];

// The defaults, in the order of identity_id.
struct identity_default_t {
  const char* narrow;
  const char16_t* wide;
};
constexpr identity_default_t kDefaults[kIdentityCount] = {
    {"\\_", u"\\_"}, {"\\", u"\\"}, {"_", u"_"}, {"\\", u"\\"},
    {"0", u"0"},       {"?", u"?"},     {".", u"."},
};

const identity_default_t& default_of(identity_id id) { return kDefaults[static_cast<size_t>(id)]; }

// The executable's directory (a separator stays only right after the root)
// or its name without the extension; null when the path has none.
char* derived(malloc_i* mp, identity_id id) {
  // Goes through identity so the path is cached as well; the path itself is never derived.
  const char* path = identity(identity_id::executable_path);
  parsed_path_t info;
  if (path_parse(path, &info)) return nullptr;
  if (id == identity_id::executable_name) {
    // The name runs from the end of the directory part to the extension.
    const size_t len = info.ext_pos - info.dir_len;
    return len ? mp_dup(mp, path + info.dir_len, len) : nullptr;
  }
  // A directory part no longer than the root gives null and so the default.
  if (info.dir_len == info.root_len) return nullptr;
  const bool at_root = info.dir_len == info.root_len + 1;
  return mp_dup(mp, path, at_root ? info.dir_len : info.dir_len - 1);
}

// One heap block: the record, the UTF-8 text, the UTF-16 text.
identity_value_t* make_value(const char* text) {
  const size_t narrow_bytes = str_len(text) + 1;
  const size_t wide_units = utf8_to_utf16(nullptr, 0, text) + 1;
  // Rounded up to even so the UTF-16 text is aligned: a 16-byte record and "ab" (3 bytes) give (16
  // + 3 + 1) & ~1 = 20.
  const size_t wide_at = (sizeof(identity_value_t) + narrow_bytes + 1) & ~size_t(1);
  // calloc zero-fills the block, and the single block is released with one free.
  auto* block = static_cast<char*>(std::calloc(1, wide_at + wide_units * 2));
  if (!block) return nullptr;
  auto* value = reinterpret_cast<identity_value_t*>(block);
  value->narrow = block + sizeof(identity_value_t);
  std::memcpy(value->narrow, text, narrow_bytes);
  value->wide = reinterpret_cast<char16_t*>(block + wide_at);
  utf8_to_utf16(value->wide, wide_units, text);
  return value;
}

const identity_value_t* value_of(identity_id id) {
  auto& slot = g_values[static_cast<size_t>(id)];
  // The acquire load pairs with the acq_rel exchange, so the text make_value wrote is visible to
  // every reader.
  if (identity_value_t* known = slot.load(std::memory_order_acquire)) return known;
  kv_mp_c mp;
  const bool is_derived = id == identity_id::executable_dir || id == identity_id::executable_name;
  const char* text = is_derived ? derived(&mp, id) : identity_source(&mp, id);
  // A null or empty source is replaced by the default, which is then cached like any other value.
  identity_value_t* value = make_value(text && *text ? text : default_of(id).narrow);
  // Nothing is cached on allocation failure: callers fall back to the static default and the next
  // call tries again.
  if (!value) return nullptr;
  identity_value_t* expected = nullptr;
  // A failed exchange loads the winner's pointer into expected, and that pointer is returned.
  if (slot.compare_exchange_strong(expected, value, std::memory_order_acq_rel)) return value;
  std::free(value);
  return expected;
}

}  // namespace

const char* identity(identity_id id) {
  const identity_value_t* value = value_of(id);
  return value ? value->narrow : default_of(id).narrow;
}

const char16_t* identity_wide(identity_id id) {
  const identity_value_t* value = value_of(id);
  return value ? value->wide : default_of(id).wide;
}

// Builds "S-" and the revision, then the authority, then "-n" for each sub-authority. Revision 1,
// authority 0,0,0,0,0,5 and sub-authorities 32 and 544 give "S-1-5-32-544".
char* mp_sid_text(malloc_i* mp, uint8_t revision, const uint8_t authority[6],
                  const uint32_t* sub_authorities, size_t count) {
  char text[kMaxSidChars + 1];
  size_t len = fmt_narrow(text, sizeof text, "S-%d-", revision);
  // With the top two bytes zero, the low four bytes are read big-endian and printed in decimal.
  // Otherwise all six bytes are printed as hex after "0x".
  if (authority[0] == 0 && authority[1] == 0) {
    const uint32_t value = uint32_t(authority[2]) << 24 | uint32_t(authority[3]) << 16 |
                           uint32_t(authority[4]) << 8 | authority[5];
    len += fmt_narrow(text + len, sizeof text - len, "%u", value);
  } else {
    len += fmt_narrow(text + len, sizeof text - len, "0x%02hx%02hx%02hx%02hx%02hx%02hx",
                      authority[0], authority[1], authority[2], authority[3], authority[4],
                      authority[5]);
  }
  // Appending stops once the length passes kMaxSidChars, and the result is then null.
  for (size_t i = 0; i < count && len <= kMaxSidChars; ++i)
    len += fmt_narrow(text + len, sizeof text - len, "-%u", sub_authorities[i]);
  return len <= kMaxSidChars ? mp_dup(mp, text) : nullptr;
}
