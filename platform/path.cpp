// Path grammar, normalisation, joining and making paths absolute.
//
// Normalisation runs in two passes over the components: the first counts how
// far relative climbing goes above the start (those climbs become leading
// ".." components), the second writes the root, the leading climbs and the
// surviving components into one allocation, popping a component by cutting
// the output back to its separator.
#include "platform/path.h"

#include <cstring>

#include "base/errors.h"
#include "base/str.h"

namespace {

bool is_sep(char c) { return c == '\\' || c == '/'; }

bool is_letter(char c) {
  const char lower = static_cast<char>(c | 0x20);
  return lower >= 'a' && lower <= 'z';
}

// Bytes of the component starting at s, up to a separator or the end.
size_t name_len(const char* s) {
  size_t n = 0;
  while (s[n] && !is_sep(s[n])) ++n;
  return n;
}

uint32_t parse_root(const char* p, parsed_path_t* out) {
  if (is_letter(p[0]) && p[1] == ':') {
    out->root = path_root::drive;
    out->root_len = 2;
    out->absolute = is_sep(p[2]);
    return werr::ok;
  }
  if (!is_sep(p[0])) return werr::ok;
  out->absolute = true;
  if (!is_sep(p[1])) {
    out->root = path_root::rooted;
    return werr::ok;
  }
  const char* server = p + 2;
  const size_t server_len = name_len(server);
  if (server_len == 0 || !is_sep(server[server_len])) return werr::invalid_name;
  if (server_len == 1 && server[0] == '=') {
    out->root = path_root::native;
    out->root_len = 3;
    return werr::ok;
  }
  const char* share = server + server_len + 1;
  const size_t share_len = name_len(share);
  if (share_len == 0) return werr::invalid_name;
  out->root = path_root::network;
  out->root_len = static_cast<size_t>(share + share_len - p);
  return werr::ok;
}

// Yields the components after the root, skipping runs of separators.
class components_c {
 public:
  explicit components_c(const char* s) : p_(s) {}
  bool next(const char** start, size_t* len) {
    while (is_sep(*p_)) ++p_;
    if (!*p_) return false;
    *start = p_;
    *len = name_len(p_);
    p_ += *len;
    return true;
  }

 private:
  const char* p_;
};

// A component made only of n dots climbs n - 1 components ("." climbs none).
bool dots_climb(const char* s, size_t n, size_t* climb) {
  for (size_t i = 0; i < n; ++i)
    if (s[i] != '.') return false;
  *climb = n - 1;
  return true;
}

// Climbs above the start of a relative path; they become leading "..".
size_t count_excess_climbs(const char* rest) {
  components_c comps(rest);
  const char* s;
  size_t n, climb, depth = 0, excess = 0;
  while (comps.next(&s, &n)) {
    if (!dots_climb(s, n, &climb)) {
      ++depth;
      continue;
    }
    const size_t popped = climb < depth ? climb : depth;
    depth -= popped;
    excess += climb - popped;
  }
  return excess;
}

// Writes the root with backslashes, followed by one backslash when it is an
// absolute root. A network or device root gets its backslash only when the
// path continues after it, so that "\\.\C:" keeps naming the volume and not
// its root directory.
size_t write_root(char* out, const char* path, const parsed_path_t& info) {
  for (size_t i = 0; i < info.root_len; ++i) out[i] = is_sep(path[i]) ? '\\' : path[i];
  size_t len = info.root_len;
  const bool sep = info.root == path_root::network ? is_sep(path[len]) : info.absolute;
  if (sep) out[len++] = '\\';
  return len;
}

class normalizer_c {
 public:
  normalizer_c(char* out, size_t prefix) : out_(out), len_(prefix), prefix_(prefix) {}

  void add(const char* s, size_t n) {
    if (len_ > prefix_) out_[len_++] = '\\';
    std::memcpy(out_ + len_, s, n);
    len_ += n;
  }
  // Components added after this point are the ones that climbing may remove.
  void mark_floor() { floor_ = len_; }
  void climb(size_t count) {
    for (; count && depth_; --count, --depth_) {
      // Back to the separator in front of the last component, or to the
      // floor when the component is the first one after it.
      size_t p = len_;
      while (p > floor_ && out_[p - 1] != '\\') --p;
      len_ = p > floor_ ? p - 1 : floor_;
    }
  }
  void component(const char* s, size_t n) {
    add(s, n);
    ++depth_;
  }
  size_t finish() {
    if (len_ == 0) out_[len_++] = '.';
    out_[len_] = 0;
    return len_;
  }

 private:
  char* out_;
  size_t len_;
  size_t prefix_;
  size_t floor_ = 0;
  size_t depth_ = 0;
};

}  // namespace

uint32_t path_parse(const char* path, parsed_path_t* out) {
  *out = parsed_path_t{};
  if (!path) return werr::ok;
  const uint32_t err = parse_root(path, out);
  if (err) return err;
  out->length = str_len(path);
  out->dir_len = out->root_len;
  for (size_t i = out->root_len; i < out->length; ++i)
    if (is_sep(path[i])) out->dir_len = i + 1;
  out->ext_pos = out->length;
  for (size_t i = out->dir_len + 1; i < out->length; ++i)
    if (path[i] == '.') out->ext_pos = i;
  return werr::ok;
}

uint32_t path_normalize(malloc_i* mp, const char* path, char** out) {
  *out = nullptr;
  parsed_path_t info;
  const uint32_t err = path_parse(path, &info);
  if (err) return err;
  const char* rest = path ? path + info.root_len : "";
  const size_t excess = info.absolute ? 0 : count_excess_climbs(rest);
  // Root, its separator, the leading climbs "..\" each, the rest, "." or the
  // terminator.
  auto* text = static_cast<char*>(mp->alloc(info.length + 3 * excess + 3));
  if (!text) return werr::out_of_memory;
  normalizer_c writer(text, write_root(text, path, info));
  for (size_t i = 0; i < excess; ++i) writer.add("..", 2);
  writer.mark_floor();
  components_c comps(rest);
  const char* s;
  size_t n, climb;
  while (comps.next(&s, &n)) {
    if (dots_climb(s, n, &climb))
      writer.climb(climb);
    else
      writer.component(s, n);
  }
  const size_t len = writer.finish();
  // A relative path whose first name looks like a drive ("a\..\C:x") must
  // not turn into a drive path.
  if (info.root == path_root::none && is_letter(text[0]) && text[1] == ':') {
    std::memmove(text + 2, text, len + 1);
    text[0] = '.';
    text[1] = '\\';
  }
  *out = text;
  return werr::ok;
}

char* path_join(malloc_i* mp, const char* dir, const char* name) {
  if (!name) name = "";
  size_t dir_len = str_len(dir);
  const bool has_dir = dir_len > 0;
  while (dir_len && is_sep(dir[dir_len - 1])) --dir_len;
  if (has_dir)
    while (is_sep(*name)) ++name;
  const size_t name_bytes = str_len(name);
  auto* text = static_cast<char*>(mp->alloc(dir_len + name_bytes + 2));
  if (!text) return nullptr;
  size_t len = 0;
  if (has_dir) {
    std::memcpy(text, dir, dir_len);
    len = dir_len;
    text[len++] = '\\';
  }
  std::memcpy(text + len, name, name_bytes);
  return text;
}

namespace {

// The current directory, normalised; it must be absolute.
uint32_t current_base(malloc_i* mp, const path_context_t* ctx, char** out) {
  *out = nullptr;
  parsed_path_t info;
  if (!ctx || path_parse(ctx->current_dir, &info) || !info.absolute) return werr::invalid_name;
  return path_normalize(mp, ctx->current_dir, out);
}

bool on_drive(const char* path, char drive) {
  parsed_path_t info;
  return !path_parse(path, &info) && info.root == path_root::drive &&
         (path[0] | 0x20) == (drive | 0x20);
}

// The current directory of another drive, or its root when that is unknown.
char* drive_base(malloc_i* mp, const path_context_t* ctx, char drive) {
  char* dir = ctx->drive_dir ? ctx->drive_dir(ctx->arg, mp, drive) : nullptr;
  parsed_path_t info;
  if (dir && !path_parse(dir, &info) && info.absolute && on_drive(dir, drive)) return dir;
  auto* root = static_cast<char*>(mp->alloc(4));
  if (!root) return nullptr;
  root[0] = drive;
  root[1] = ':';
  root[2] = '\\';
  return root;
}

}  // namespace

uint32_t path_make_absolute(malloc_i* mp, const path_context_t* ctx, const char* base_dir,
                            const char* path, char** out) {
  *out = nullptr;
  if (str_len(path) == 0) path = ".";
  parsed_path_t info;
  uint32_t err = path_parse(path, &info);
  if (err) return err;
  if (info.absolute) return path_normalize(mp, path, out);
  char* base;
  err = str_len(base_dir) ? path_make_absolute(mp, ctx, nullptr, base_dir, &base)
                          : current_base(mp, ctx, &base);
  if (err) return err;
  const char* rel = path;
  if (info.root == path_root::drive) {
    rel = path + info.root_len;
    if (!on_drive(base, path[0])) base = drive_base(mp, ctx, path[0]);
    if (!base) return werr::out_of_memory;
  }
  char* joined = path_join(mp, base, rel);
  if (!joined) return werr::out_of_memory;
  return path_normalize(mp, joined, out);
}
