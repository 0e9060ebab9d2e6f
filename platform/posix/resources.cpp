// POSIX stand-in: a Linux executable carries no resources, so every lookup
// finds nothing and every option keeps its default.
#include "platform/resources.h"

namespace {
class no_resources_c final : public resource_source_i {
 public:
  const void* find(const char*, const char*, size_t* size) override {
    *size = 0;
    return nullptr;
  }
};
}  // namespace

resource_source_i* own_resources() {
  static no_resources_c source;
  return &source;
}
