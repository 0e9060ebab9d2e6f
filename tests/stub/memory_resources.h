// An in-memory resource source for tests: (type, name) -> bytes, matched
// without regard to ASCII case like the module lookup.
#pragma once
#include <string>
#include <vector>

#include "platform/resources.h"

class memory_resources_c final : public resource_source_i {
 public:
  void add(std::string type, std::string name, std::string bytes) {
    entries_.push_back({upper(type), upper(name), std::move(bytes)});
  }
  const void* find(const char* type, const char* name, size_t* size) override {
    *size = 0;
    for (const auto& e : entries_)
      if (e.type == upper(type) && e.name == upper(name)) {
        *size = e.bytes.size();
        return e.bytes.data();
      }
    return nullptr;
  }

 private:
  struct entry_t {
    std::string type, name, bytes;
  };
  static std::string upper(std::string s) {
    for (char& c : s)
      if (c >= 'a' && c <= 'z') c = char(c - 32);
    return s;
  }
  std::vector<entry_t> entries_;
};
