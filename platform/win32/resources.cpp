// Windows backend: resources of the running module. The resource lookup
// upper-cases string names, so type and name match without regard to case.
#include "platform/resources.h"

#include "base/str.h"
#include "base/win32/windows_min.h"

namespace {

class module_resources_c final : public resource_source_i {
 public:
  const void* find(const char* type, const char* name, size_t* size) override {
    *size = 0;
    kv_mp_c scratch;
    const char16_t* wtype = mp_narrow_to_wide(&scratch, type);
    const char16_t* wname = mp_narrow_to_wide(&scratch, name);
    if (!wtype || !wname) return nullptr;
    HMODULE module = GetModuleHandleW(nullptr);
    HRSRC info = FindResourceW(module, reinterpret_cast<const wchar_t*>(wname),
                               reinterpret_cast<const wchar_t*>(wtype));
    if (!info) return nullptr;
    HGLOBAL loaded = LoadResource(module, info);
    const void* data = loaded ? LockResource(loaded) : nullptr;
    if (!data) return nullptr;
    *size = SizeofResource(module, info);
    return data;
  }
};

}  // namespace

resource_source_i* own_resources() {
  static module_resources_c source;
  return &source;
}
