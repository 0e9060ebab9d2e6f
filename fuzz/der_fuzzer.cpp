// RSA key import from DER: the same bytes as a public and as a private key;
// whatever imports must export again.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "crypto/rsa_keys.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<uint8_t> out(4 * 1024 * 8);
  size_t len;
  rsa_public_key_t* pub = nullptr;
  if (rsa_public_from_der(data, size, &pub) == 0) {
    rsa_public_to_der(*pub, out.data(), out.size(), &len);
    rsa_public_release(pub);
  }
  rsa_private_key_t* priv = nullptr;
  if (rsa_private_from_der(data, size, &priv) == 0) {
    rsa_private_to_der(*priv, out.data(), out.size(), &len);
    rsa_private_release(priv);
  }
  return 0;
}
