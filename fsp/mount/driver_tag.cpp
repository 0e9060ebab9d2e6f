// Driver discovery: one listing of the driver directory, the greatest tag
// kept, and the control device name published once for the process.
#include "fsp/mount/driver_tag.h"

#include <atomic>
#include <cstdlib>

#include "base/format.h"
#include "base/str.h"
#include "fsp/mount/zrl_mount.h"
#include "platform/file.h"

namespace {

constexpr size_t kPrefixLen = 7;  // "zrlsys_"
constexpr size_t kSuffixLen = 4;  // ".sys"
// "zrlsys_" and ".control" around the tag.
constexpr size_t kMaxTag = kZrlMaxDeviceName - kPrefixLen - 8;

bool beats(const char* candidate, const char* best) {
  const int folded = str_icmp_unicode(candidate, best);
  return folded > 0 || (folded == 0 && str_cmp(candidate, best) > 0);
}

}  // namespace

char* zrl_driver_tag_in(malloc_i* mp, const char* dir) {
  kv_mp_c scratch;
  const char* best = "";
  dir_list_t* list;
  if (!dir_open(dir, nullptr, &list)) {
    dir_entry_t entry;
    while (!dir_next(list, &entry)) {
      if (!str_wildcard_match("zrlsys_*.sys", entry.name)) continue;
      const size_t tag_len = str_len(entry.name) - kPrefixLen - kSuffixLen;
      if (tag_len > kMaxTag) continue;
      char* tag = mp_dup(&scratch, entry.name + kPrefixLen, tag_len);
      if (!tag) break;
      if (beats(tag, best)) best = tag;
    }
    dir_close(list);
  }
  return scratch.failure_count() ? nullptr : mp_dup(mp, best);
}

char* zrl_device_name_for(malloc_i* mp, const char* tag) {
  return mp_fmt_narrow(mp, "zrlsys_%s.control", tag);
}

const char* zrl_control_device_name() {
  static std::atomic<char*> published{nullptr};
  if (char* name = published.load(std::memory_order_acquire)) return name;
  kv_mp_c mp;
  const char* tag = zrl_driver_tag_in(&mp, kZrlDriverDir);
  char* name = tag ? str_heap_dup(zrl_device_name_for(&mp, tag)) : nullptr;
  // Without memory the empty tag stands in, unpublished.
  if (!name) return "zrlsys_.control";
  char* expected = nullptr;
  if (!published.compare_exchange_strong(expected, name, std::memory_order_acq_rel)) {
    free(name);
    return expected;
  }
  return name;
}
