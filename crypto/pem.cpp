// PEM public keys: the Base64 body between a begin line and its end line,
// parsed as DER. The text need not be terminated; only len bytes are read.
#include <algorithm>
#include <cstring>

#include "base/errors.h"
#include "base/pool.h"
#include "base/str.h"
#include "crypto/rsa_keys.h"

namespace {

const char* find(const char* begin, const char* end, const char* needle) {
  return std::search(begin, end, needle, needle + std::strlen(needle));
}

}  // namespace

uint32_t rsa_public_from_pem(const char* text, size_t len, rsa_public_key_t** out) {
  *out = nullptr;
  const char* const end = text + len;
  const char* body = text;
  for (const char* marker : {"-----BEGIN RSA PUBLIC KEY-----", "-----BEGIN PUBLIC KEY-----"}) {
    const char* at = find(text, end, marker);
    if (at == end) continue;
    const char* line_end = std::find(at, end, '\n');
    body = line_end == end ? end : line_end + 1;
    break;
  }
  const char* body_end = std::min(find(body, end, "-----END RSA PUBLIC KEY-----"), find(body, end, "-----END PUBLIC KEY-----"));

  kv_mp_c pool;
  size_t der_len = 0;
  const char* body_text = mp_dup(&pool, body, size_t(body_end - body));
  const void* der = body_text ? mp_base64_decode(&pool, body_text, &der_len) : nullptr;
  if (!der) return werr::out_of_memory;
  return rsa_public_from_der(der, der_len, out);
}
