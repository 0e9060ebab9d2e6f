// Random source backend: CryptGenRandom on a verify-only AES provider
// context acquired on first use and published with a compare-exchange.
#include <atomic>

#include "base/errors.h"
#include "base/win32/windows_min.h"
#include "crypto/random.h"
// After the Windows headers, which it builds on.
#include <wincrypt.h>

namespace {

std::atomic<HCRYPTPROV> g_provider{0};

uint32_t provider(HCRYPTPROV* out) {
  HCRYPTPROV prov = g_provider.load(std::memory_order_acquire);
  if (!prov) {
    HCRYPTPROV fresh = 0;
    if (!CryptAcquireContextW(&fresh, nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT | CRYPT_SILENT))
      return GetLastError();
    if (g_provider.compare_exchange_strong(prov, fresh, std::memory_order_acq_rel))
      prov = fresh;
    else
      CryptReleaseContext(fresh, 0);  // another thread won
  }
  *out = prov;
  return werr::ok;
}

}  // namespace

uint32_t random_bytes(void* buf, size_t len) {
  if (!len) return werr::ok;
  if (!buf) return werr::invalid_parameter;
  HCRYPTPROV prov = 0;
  if (const uint32_t err = provider(&prov)) return err;
  auto* p = static_cast<BYTE*>(buf);
  while (len) {
    const DWORD n = len > 0x40000000 ? 0x40000000 : DWORD(len);
    if (!CryptGenRandom(prov, n, p)) return GetLastError();
    p += n, len -= n;
  }
  return werr::ok;
}
