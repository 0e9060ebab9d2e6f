// The digest registry: five algorithms found by the exact dotted OID.
#include <cstring>

#include "base/errors.h"
#include "crypto/digest.h"

namespace {
struct entry_t {
  const char* oid;
  digest_ctor ctor;
};
constexpr entry_t kDigests[] = {
    {"1.3.14.3.2.26", sha1_create},
    {"2.16.840.1.101.3.4.2.4", sha224_create},
    {"2.16.840.1.101.3.4.2.1", sha256_create},
    {"2.16.840.1.101.3.4.2.2", sha384_create},
    {"2.16.840.1.101.3.4.2.3", sha512_create},
};
}  // namespace

// A linear search with strcmp, so the text must match byte for byte: another spelling of the same
// arcs, such as one with leading zeros, finds nothing. A null OID also finds nothing.
digest_ctor digest_ctor_by_oid(const char* oid) {
  if (!oid) return nullptr;
  for (const entry_t& e : kDigests)
    if (std::strcmp(e.oid, oid) == 0) return e.ctor;
  return nullptr;
}

// *out is cleared first, so it is null on every error, including an unknown OID.
uint32_t digest_by_oid(const char* oid, digest_i** out) {
  *out = nullptr;
  const digest_ctor ctor = digest_ctor_by_oid(oid);
  return ctor ? ctor(out) : werr::invalid_parameter;
}
