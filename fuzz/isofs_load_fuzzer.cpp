// Loads a medium from the input and walks it: every directory listed (to a
// depth and entry budget), every entry opened and read at its start and its
// end. The input is the medium from sector 16 on; the 16 sectors before it
// are zeros, which keeps the seeds small.
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "isofs/memory_media.h"
#include "isofs/zrles.h"

namespace {

constexpr size_t kSkipped = 16 * 2048;

struct Walk {
  ZrlesVolume* volume;
  int budget = 3000;
};

void visit(Walk* w, std::vector<std::string>* path, int depth) {
  std::vector<const char*> parts;
  for (const std::string& p : *path) parts.push_back(p.c_str());
  ZrlesFile* file = nullptr;
  if (w->volume->open(nullptr, nullptr, parts.data(), uint32_t(parts.size()), &file, nullptr, nullptr, nullptr))
    return;
  const FileInfo info = *file->info();
  char buffer[4096];
  size_t done = 0;
  file->read(nullptr, 0, buffer, sizeof buffer, &done);
  file->read(nullptr, info.fileSize > 100 ? info.fileSize - 100 : 0, buffer, sizeof buffer, &done);
  std::vector<std::string> names;
  if (ZrlesList* list = file->list()) {
    list->next(
        nullptr,
        [](void* ctx, const FileInfo*, const char* name) {
          auto* out = static_cast<std::vector<std::string>*>(ctx);
          out->push_back(name);
          return out->size() < 64;
        },
        &names);
    list->release();
  }
  file->release();
  if (depth >= 8) return;
  for (const std::string& name : names) {
    if (--w->budget < 0) return;
    path->push_back(name);
    visit(w, path, depth + 1);
    path->pop_back();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> image(kSkipped + size);
  if (size) std::memcpy(image.data() + kSkipped, data, size);
  ZrlesMedia* source = memory_media_create(image.data(), image.size());
  ZrlesVolume* volume = nullptr;
  if (load_file_set(&volume, &source)) {
    source->release();
    return 0;
  }
  Walk w{volume};
  std::vector<std::string> path;
  visit(&w, &path, 0);
  path.push_back(".$media");
  visit(&w, &path, 0);
  volume->release();
  return 0;
}
