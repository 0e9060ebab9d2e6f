/*
 * Widens 32-bit tick readings; the lock keeps concurrent callers' high_ and top_ consistent.
 */
#include "base/clock.h"

uint64_t tick_extender_c::extend(uint32_t low) {
  lock_.lock();
  const uint32_t top = low >> 31;
  if (top != top_) {
    top_ = top;
    high_ += 0x80000000u;
  }
  const uint64_t value = high_ + (low & 0x7FFFFFFFu);
  lock_.unlock();
  return value;
}
