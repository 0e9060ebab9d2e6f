// Program search over an injected existence test. Candidates are built on a
// private pool; only the accepted one is copied onto the caller's.
#include "platform/program_search.h"

#include <cstring>

#include "base/errors.h"
#include "base/str.h"
#include "base/utf.h"
#include "platform/path.h"

namespace {

// with_extension appends at most this many UTF-8 characters of an extension.
constexpr size_t kMaxExtensionChars = 8;
constexpr char kDefaultExtensions[] = ".com;.exe;.bat;.cmd";

// The non-empty entries of a list, each copied onto a pool.
class list_c {
 public:
  // A null list counts as empty; leading, repeated and trailing separators are skipped, so "a;;b;"
  // yields "a" then "b".
  list_c(const char* list, char sep) : p_(list ? list : ""), sep_(sep) {}
  bool next(malloc_i* mp, char** entry) {
    while (*p_ == sep_) ++p_;
    if (!*p_) return false;
    const char* start = p_;
    while (*p_ && *p_ != sep_) ++p_;
    *entry = mp_dup(mp, start, static_cast<size_t>(p_ - start));
    return true;
  }

 private:
  const char* p_;
  char sep_;
};

const char* value_or_empty(const char* const* env, const char* name) {
  const char* value = env ? str_env_lookup(env, name) : nullptr;
  return value ? value : "";
}

// An empty PATHEXT counts as unset here, falling through own_env, process_env, then the default;
// path_list instead takes PATH only from own_env whenever own_env is given, even when empty.
const char* extension_list(const program_search_t* s) {
  const char* list = s->own_env ? value_or_empty(s->own_env, "PATHEXT") : "";
  if (!*list) list = value_or_empty(s->process_env, "PATHEXT");
  return *list ? list : kDefaultExtensions;
}

const char* path_list(const program_search_t* s) {
  if (s->own_env) return value_or_empty(s->own_env, "PATH");
  return value_or_empty(s->process_env, "PATH");
}

// Case-insensitive ASCII suffix test, e.g. "Tool.EXE" against ".exe"; a name equal to an extension
// also matches.
bool has_listed_extension(malloc_i* tmp, const char* name, const char* extensions) {
  const size_t name_len = str_len(name);
  list_c list(extensions, ';');
  char* ext;
  while (list.next(tmp, &ext)) {
    const size_t len = str_len(ext);
    if (len && len <= name_len && str_icmp_ascii(name + name_len - len, ext) == 0) return true;
  }
  return false;
}

// Bytes of the first kMaxExtensionChars characters of ext.
size_t capped_len(const char* ext) {
  size_t bytes = 0, step;
  uint32_t cp;
  for (size_t chars = 0; chars < kMaxExtensionChars; ++chars, bytes += step)
    if ((step = utf::decode8(ext + bytes, utf::kUnbounded, &cp)) == 0) break;
  return bytes;
}

char* with_extension(malloc_i* mp, const char* base, const char* ext) {
  const size_t base_len = str_len(base), ext_len = capped_len(ext);
  auto* text = static_cast<char*>(mp->alloc(base_len + ext_len + 1));
  if (!text) return nullptr;
  std::memcpy(text, base, base_len);
  std::memcpy(text + base_len, ext, ext_len);
  return text;
}

class finder_c {
 public:
  finder_c(const program_search_t* s, const char* name) : s_(s), name_(name) {}

  // Decides which forms of the name are tried: as it is, or with each
  // extension.
  void set_extensions(const char* list) {
    // A name already ending in a listed extension is tried only as it is; otherwise only with each
    // extension appended, never bare.
    extensions_ = has_listed_extension(&tmp_, name_, list) ? nullptr : list;
  }
  // Tries the name in dir (null: the name alone).
  const char* try_dir(const char* dir) {
    const char* base = dir ? path_join(&tmp_, dir, name_) : name_;
    if (!base) return nullptr;
    if (!extensions_) return s_->accept(s_->arg, base) ? base : nullptr;
    list_c list(extensions_, ';');
    char* ext;
    while (list.next(&tmp_, &ext)) {
      const char* candidate = ext ? with_extension(&tmp_, base, ext) : nullptr;
      if (candidate && s_->accept(s_->arg, candidate)) return candidate;
    }
    return nullptr;
  }
  // Order: base_dir, then current_dir, then each PATH entry; the first candidate the accept test
  // takes wins.
  const char* try_dirs(const char* path) {
    const char* found = nullptr;
    if (!str_is_empty(s_->base_dir)) found = try_dir(s_->base_dir);
    if (!found && !str_is_empty(s_->current_dir)) found = try_dir(s_->current_dir);
    list_c list(path, s_->list_separator);
    char* dir;
    while (!found && list.next(&tmp_, &dir))
      if (dir) found = try_dir(dir);
    return found;
  }
  bool allocation_failed() const { return tmp_.failure_count() != 0; }

 private:
  const program_search_t* s_;
  const char* name_;
  const char* extensions_ = nullptr;
  kv_mp_c tmp_;
};

}  // namespace

uint32_t program_search(malloc_i* mp, const program_search_t* search, const char* name,
                        char** found) {
  *found = nullptr;
  parsed_path_t info;
  // An empty name or one path_parse rejects is reported as not found.
  if (str_is_empty(name) || path_parse(name, &info)) return werr::file_not_found;
  finder_c finder(search, name);
  if (search->extension_rules) finder.set_extensions(extension_list(search));
  // An absolute name is tried alone, without any directory search.
  const char* hit = info.absolute ? finder.try_dir(nullptr) : finder.try_dirs(path_list(search));
  if (hit) {
    *found = mp_dup(mp, hit);
    return *found ? werr::ok : werr::out_of_memory;
  }
  // A miss is reported as out of memory when any scratch allocation failed, since a failed
  // candidate may have hidden a hit.
  return finder.allocation_failed() ? werr::out_of_memory : werr::file_not_found;
}
