/*
 * Payload opens a container with ciso_identify_file and the reader, then on load wraps the reader
 * in a media object, optionally counting progress, and builds a volume from it. open_path splits a
 * path into names for the volume's open. Ownership passes along the chain reader, media, volume,
 * so the destructor releases only the outermost object made.
 */
#include "tools/satchel/open_payload.h"

#include <string>
#include <vector>

#include "base/errors.h"
#include "container/platform_files.h"
#include "isofs/ciso_media.h"

namespace {

// The one password of the command line; a wrong one is not asked for again.
class one_password_c final : public CisoPasswordSource {
 public:
  explicit one_password_c(const char* password) : password_(password) {}
  // Hands out the password once and null after that, so the reader gets a single try.
  const char* next_password() override {
    const char* p = password_;
    password_ = nullptr;
    return p;
  }

 private:
  const char* password_;
};

}  // namespace

Payload::~Payload() {
  if (volume_) {
    volume_->release();
  } else if (media_) {
    media_->release();
  } else if (reader_) {
    reader_->release();
  }
}

uint32_t Payload::open(const char* path, const char* password) {
  if (uint32_t e = ciso_identify_file(path, &reader_)) return e;
  // An empty password becomes null, so the reader is given no password at all.
  one_password_c passwords(password && *password ? password : nullptr);
  return reader_->open(&passwords);
}

uint32_t Payload::load(ProgressBar* bar) {
  // An existing media object is reused; a progress wrapper then takes its place in media_.
  if (!media_ && !(media_ = ciso_media_create(reader_))) return werr::out_of_memory;
  if (bar) {
    ZrlesMedia* counted = progress_media_create(media_, bar);
    if (!counted) return werr::out_of_memory;
    media_ = counted;
  }
  ZrlesMedia* source = media_;
  return load_file_set(&volume_, &source);
}

uint32_t Payload::open_path(const char* path, ZrlesFile** out) {
  std::vector<std::string> names;
  std::string name;
  // Both "/" and "\" separate names; empty names from leading, trailing or doubled separators are
  // dropped, so "/a//b/" gives "a" and "b".
  for (const char* p = path;; ++p) {
    if (*p && *p != '/' && *p != '\\') {
      name += *p;
      continue;
    }
    if (!name.empty()) names.push_back(std::move(name));
    name.clear();
    if (!*p) break;
  }
  std::vector<const char*> parts;
  // The pointers point into names, which lives until the open below returns.
  for (const std::string& n : names) parts.push_back(n.c_str());
  *out = nullptr;
  return volume_->open(nullptr, nullptr, parts.data(), uint32_t(parts.size()), out, nullptr, nullptr, nullptr);
}
