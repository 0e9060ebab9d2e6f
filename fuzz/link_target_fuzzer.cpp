// Symbolic-link target names from arbitrary link texts (a volume's link
// targets are untrusted). Beyond not crashing: a relative target keeps one
// text for both names with no slash left, and an absolute one has an NT name
// that the print name ends. (An absolute name passes through UTF-16, where
// the decoder's reading of malformed bytes decides what comes back.)
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/errors.h"
#include "platform/link_target.h"

namespace {

void check(bool ok) {
  if (!ok) std::abort();
}

bool ends_with(const std::string& text, const std::string& tail) {
  return text.size() >= tail.size() &&
         text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data),
                         strnlen(reinterpret_cast<const char*>(data), size));
  kv_mp_c pool;
  link_target_t names;
  const uint32_t err = link_target_names(&pool, text.c_str(), &names);
  if (err) {
    check(err == werr::invalid_name && !names.substitute && !names.print);
    return 0;
  }
  check(names.substitute && names.print);
  const std::string sub = names.substitute, print = names.print;
  if (names.relative) {
    check(sub == print && sub.find('/') == std::string::npos && (sub.empty() || sub[0] != '\\'));
  } else {
    check(!sub.empty() && sub[0] == '\\');
    // "\\srv\share" prints for "\??\UNC\srv\share": compare after the
    // leading separators.
    check(ends_with(sub, print.substr(print.rfind("\\\\", 0) == 0 ? 2 : 0)));
  }
  return 0;
}
