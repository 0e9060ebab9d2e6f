/*
 * Runs the platform installer at most once per process under an address lock; later calls return 0
 * even if it failed.
 */
#include "base/signals.h"

#include "base/errors.h"
#include "base/kit_sys.h"
#include "base/lock.h"

namespace {
bool g_installed = false;
}  // namespace

uint32_t install_termination_signals() {
  lock_address(&g_installed);
  const uint32_t error = g_installed ? werr::ok : sys_install_termination_signals();
  g_installed = true;
  unlock_address(&g_installed);
  return error;
}
