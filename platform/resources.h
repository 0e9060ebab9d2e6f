// Resources attached to an executable: data addressed by a type name and a
// resource name, both matched without regard to case.
#pragma once
#include <cstddef>

class resource_source_i {
 public:
  // Pointer to the resource's bytes and their count, or null when there is
  // no such resource or it cannot be loaded. The data is used in place.
  virtual const void* find(const char* type, const char* name, size_t* size) = 0;

 protected:
  ~resource_source_i() = default;
};

// The resources of the running executable.
resource_source_i* own_resources();
