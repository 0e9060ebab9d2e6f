// The walk keeps no recursion: a stack of at most 20 levels holds each
// parent's enumeration and the length of its path. Each entry is opened by
// its full list of names from the root, so of two names that the medium
// counts as equal both lead to the first.
#include "isofs/extract_walk.h"

#include <cstring>

#include "base/errors.h"
#include "isofs/extract_names.h"
#include "platform/file_tree.h"
#include "platform/full_path.h"

namespace {

struct take_t {
  const char* name;
  bool taken;
};

// Takes exactly one entry: the second offer is refused, so it comes first
// on the next call.
bool take_one(void* context, const FileInfo*, const char* name) {
  auto* take = static_cast<take_t*>(context);
  if (take->taken) return false;
  take->taken = true;
  take->name = name;
  return true;
}

bool is_separator(char c) { return c == '\\' || c == '/'; }

}  // namespace

ExtractWalk::~ExtractWalk() {
  if (opened_) opened_->release();
  if (current_) current_->release();
  for (uint32_t i = 0; i < level_; ++i)
    if (stack_[i].list) stack_[i].list->release();
}

uint32_t ExtractWalk::run(const char* target, uint32_t previous, uint32_t* next) {
  first_ = previous == 0;
  if (start(target))
    walk();
  else
    ++failures_;
  *next = unresolved_ == previous ? 0 : unresolved_;
  return failures_ ? werr::gen_failure : werr::ok;
}

// Sets the path to the target's full path and a separator, makes the
// target and lists the default root; false when any of it fails.
bool ExtractWalk::start(const char* target) {
  kv_mp_c mp;
  char* full = nullptr;
  if (path_full(&mp, nullptr, target, &full)) return false;
  size_t len = std::strlen(full);
  if (len + 2 > ExtractBuffers::kPathBytes) return false;
  std::memcpy(path_, full, len);
  if (!len || !is_separator(path_[len - 1])) path_[len++] = '\\';
  path_[len] = 0;
  path_len_ = len;

  ZrlesFile* root = nullptr;
  if (medium_->open(nullptr, pin_, nullptr, 0, &root, nullptr, nullptr, nullptr) || !root) return false;
  create_directory_path(full);
  current_ = root->list();
  root->release();
  return current_ != nullptr;
}

void ExtractWalk::walk() {
  for (;;) {
    if (cancelled()) {
      ++failures_;
      return;
    }
    take_t take{nullptr, false};
    if (current_ && level_ < kMaxLevels) current_->next(pin_, take_one, &take);
    if (take.taken) {
      visit(take.name);
    } else if (level_ == 0) {
      return;
    } else {
      pop();
    }
  }
}

void ExtractWalk::pop() {
  if (current_) current_->release();
  --level_;
  current_ = stack_[level_].list;
  path_len_ = stack_[level_].path_len;
  stack_[level_].list = nullptr;
}

void ExtractWalk::visit(const char* name) {
  const size_t len = std::strlen(name);
  // A name that is not one plain component could lead out of the target,
  // and a cut name would be another file's: both fail.
  if (!extract_name_is_plain(name) || path_len_ + len >= ExtractBuffers::kPathBytes) {
    ++failures_;
    return;
  }
  std::memcpy(path_ + path_len_, name, len + 1);
  parts_[level_] = name;
  if (opened_) opened_->release();
  opened_ = nullptr;
  if (medium_->open(nullptr, pin_, parts_, level_ + 1, &opened_, nullptr, nullptr, nullptr)) ++failures_;
  if (!opened_) return;

  const FileInfo* info = opened_->info();
  switch (info->fileType) {
    case file_type::regular:
      if (first_ && write_file(info)) ++failures_;
      break;
    case file_type::directory:
      enter_directory(path_len_ + len);
      break;
    case file_type::symlink:
      make_link(info);
      break;
    default:
      break;
  }
}
