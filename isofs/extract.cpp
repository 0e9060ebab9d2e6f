/*
 * Runs extraction passes over the medium, sharing one set of buffers and one close queue among
 * them. When the caller passes no queue, it makes one for this call and destroys it at the end,
 * which drains it first.
 */
#include "isofs/extract.h"

#include <cstdlib>

#include "base/errors.h"
#include "isofs/extract_walk.h"

uint32_t extract_volume(pin_i* pin, kv_report_i* report, CloseQueue* queue, ZrlesVolume* medium,
                        const char* target) {
  CloseQueue* own = nullptr;
  uint32_t err = queue ? werr::ok : CloseQueue::create(false, &own);
  auto* buffers = static_cast<ExtractBuffers*>(err ? nullptr : std::malloc(sizeof(ExtractBuffers)));
  if (!buffers && !err) err = werr::out_of_memory;

  // Passes go on while each resolves links the one before could not.
  for (uint32_t previous = 0; !err;) {
    ExtractWalk walk(pin, queue ? queue : own, medium, buffers);
    err = walk.run(target, previous, &previous);
    // A pass hands on 0 when its unresolved count equals the one before. E.g. 3, then 1, then 1
    // stops after three passes; the first error also ends the loop.
    if (!previous) break;
  }
  if (err && report) report->format("ERROR: %d extracting volume\n", int(err));
  std::free(buffers);
  if (own) own->destroy();
  return err;
}
