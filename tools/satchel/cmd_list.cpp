// `satchel list FILE [PATH]`: every entry under PATH (default: the root) of
// the volume in the container, one line each: its kind, size and path.
#include <string>
#include <vector>

#include "base/errors.h"
#include "tools/satchel/cmd_common.h"
#include "tools/satchel/open_payload.h"

namespace {

const char kUsage[] =
    "usage: satchel list [--password TEXT] FILE [PATH]\n"
    "\n"
    "Lists the files under PATH of the volume stored in FILE (default: the\n"
    "root; a PATH naming a file lists that file), one per line: d for a\n"
    "directory, f and the size for a file, l and the target for a symbolic\n"
    "link. Paths under \".$media\" reach the medium's own top directory.\n";

// Deeper trees are not walked further: a crafted volume must not recurse
// without end.
constexpr int kMaxDepth = 64;

// An entry's name and info, copied out of the list callback.
struct child_t {
  std::string name;
  FileInfo info;
};

// Calls next until a call adds no entry, so the listing is complete however many entries each call
// delivers; a directory that gives no list object yields no children.
std::vector<child_t> children(ZrlesFile* dir) {
  std::vector<child_t> out;
  ZrlesList* list = dir->list();
  if (!list) return out;
  // before starts at SIZE_MAX so that the first call always happens.
  for (size_t before = SIZE_MAX; before != out.size();) {
    before = out.size();
    list->next(nullptr, [](void* ctx, const FileInfo* info, const char* name) {
      static_cast<std::vector<child_t>*>(ctx)->push_back({name, *info});
      return true;
    }, &out);
  }
  list->release();
  return out;
}

class Lister {
 public:
  explicit Lister(Payload* payload) : payload_(payload) {}

  // Lists the entries below path; the first error met, else 0.
  uint32_t walk(const std::string& path, int depth) {
    ZrlesFile* dir;
    if (uint32_t e = payload_->open_path(path.c_str(), &dir)) return e;
    // At the top, a path naming a file prints that file itself.
    if (depth == 0 && dir->info()->fileType != file_type::directory) print(*dir->info(), path);  // PATH names a file
    const std::vector<child_t> entries = children(dir);
    dir->release();
    uint32_t first = werr::ok;
    for (const child_t& c : entries) {
      // Children of the root get no leading slash: path "" gives "a", path "a" gives "a/b".
      const std::string child = path.empty() ? c.name : path + "/" + c.name;
      print(c.info, child);
      if (c.info.fileType != file_type::directory) continue;
      // Past kMaxDepth the subtree gives bad_format, but the remaining siblings are still listed.
      const uint32_t e = depth < kMaxDepth ? walk(child, depth + 1) : werr::bad_format;
      // Only the first error is kept; later ones are dropped.
      if (!first) first = e;
    }
    return first;
  }

 private:
  static void print(const FileInfo& info, const std::string& path) {
    if (info.fileType == file_type::directory) {
      // Directories and links leave the 15-column size field blank, so every path starts in the
      // same column.
      tell("d %15s %s/\n", "", path.c_str());
    } else if (info.fileType == file_type::symlink) {
      tell("l %15s %s -> %s\n", "", path.c_str(), info.linkData ? info.linkData : "");
    } else {
      tell("f %15I64u %s\n", info.fileSize, path.c_str());
    }
  }

  Payload* payload_;
};

}  // namespace

int cmd_list(int argc, char** argv) {
  cmd_args_t args;
  int code = 0;
  if (!parse_cmd_args(argc, argv, {kUsage, 1, 2, false}, &args, &code)) return code;
  Payload payload;
  if (uint32_t e = payload.open(args.words[0].c_str(), args.password.c_str()))
    return fail_with(e, "opening the container");
  if (uint32_t e = payload.load()) return fail_with(e, "loading the volume");
  std::string top = args.words.size() > 1 ? args.words[1] : "";
  // Together with the stripping below, "\docs\" becomes "docs" and "/" alone becomes the root.
  for (char& c : top) c = c == '\\' ? '/' : c;  // paths are shown with slashes
  while (!top.empty() && top.back() == '/') top.pop_back();
  while (!top.empty() && top.front() == '/') top.erase(0, 1);
  if (uint32_t e = Lister(&payload).walk(top, 0)) return fail_with(e, "listing the volume");
  return 0;
}
