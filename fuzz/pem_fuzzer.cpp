// RSA public key import from PEM text (not terminated: only size bytes).
#include <cstddef>
#include <cstdint>

#include "crypto/rsa_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  rsa_public_key_t* key = nullptr;
  if (rsa_public_from_pem(reinterpret_cast<const char*>(data), size, &key) == 0) rsa_public_release(key);
  return 0;
}
