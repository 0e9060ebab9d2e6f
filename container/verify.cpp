/*
 * Runs one verification pass. verify_media reads the media from offset 0 in chunks of kVerifyChunk
 * with a null buffer, so the reader checks each block without copying, and after each chunk it
 * polls the view. A view that no longer exists ends the pass with success. Elapsed time is counted
 * in tenths of a second, and the view is updated only when that count grows. HiddenView always
 * exists and never shows.
 */
#include "container/verify.h"

#include "base/clock.h"
#include "base/errors.h"
#include "base/format.h"

namespace {

class HiddenView final : public CisoVerifyView {
 public:
  bool create() override { return true; }
  bool exists() override { return true; }
  bool visible() override { return false; }
  void show() override {}
  void set_text(const char*) override {}
  void set_progress(uint32_t) override {}
  void destroy() override {}
};

// Updates the view at most once per tenth of a second.
void update_view(CisoVerifyView* view, uint64_t elapsed, uint64_t done, uint64_t size) {
  // Comparing done with size - done avoids a division. It is true while less than half the media
  // has been read.
  const bool less_than_half = done < size - done;
  if (!view->visible() && (elapsed >= 50 || (elapsed >= 20 && less_than_half))) view->show();
  char text[64];
  // Example: 754 tenths of a second gives 754/600 = 1 minute and 154/10 = 15 seconds, shown as
  // 1:15.
  fmt_narrow(text, sizeof text, "Elapsed time: %u:%02u", unsigned(elapsed / 600), unsigned(elapsed % 600 / 10));
  view->set_text(text);
  // Example: three quarters of the media done gives position 7500.
  view->set_progress(size ? uint32_t(done * 10000 / size) : 0);
}

}  // namespace

CisoVerifyView* ciso_hidden_verify_view() {
  static HiddenView view;
  return &view;
}

uint32_t verify_media(CisoReader* reader, CisoVerifyView* view, uint64_t (*now_ms)()) {
  if (!now_ms) now_ms = tick_count;
  const uint64_t start = now_ms();
  const uint64_t size = reader->media_size();
  if (!view->create()) return werr::out_of_memory;
  uint32_t err = werr::ok;
  uint64_t shown = 0;  // elapsed tenths at the last update
  for (uint64_t offset = 0; offset < size;) {
    const uint64_t n = size - offset < kVerifyChunk ? size - offset : kVerifyChunk;
    if ((err = reader->read(offset, nullptr, size_t(n)))) break;
    offset += n;
    if (!view->exists()) return werr::ok;  // skipped or closed
    const uint64_t elapsed = (now_ms() - start) / 100;
    if (elapsed > shown) {
      update_view(view, elapsed, offset, size);
      shown = elapsed;
    }
  }
  if (view->exists()) view->destroy();
  return err;
}
