/*
 * Draws a text progress bar on standard error and wraps a medium so that its reads advance the
 * bar. ProgressBar decides at construction whether standard error is a console. update redraws a
 * carriage-return line only when the whole percentage changes, and finish ends that line.
 */
#include "tools/satchel/progress.h"

#include <new>

#include "base/format.h"
#include "platform/process_info.h"
#include "platform/stream.h"

namespace {

constexpr int kWidth = 40;

class ProgressMedia final : public ZrlesMedia {
 public:
  ProgressMedia(ZrlesMedia* inner, ProgressBar* bar) : inner_(inner), bar_(bar) {}
  // The destructor is private, so release is the only way to delete this wrapper; it frees the
  // inner medium first.
  void release() override {
    inner_->release();
    delete this;
  }
  uint32_t open(CisoPasswordSource* passwords) override { return inner_->open(passwords); }
  uint64_t size() override { return inner_->size(); }
  uint32_t read(uint64_t offset, void* buffer, size_t length) override {
    // Counts the requested length before reading, even if the read then fails. Re-reads can push
    // the count past size, which update clamps to 100.
    read_ += length;
    bar_->update(read_, inner_->size());
    return inner_->read(offset, buffer, length);
  }
  void close_files() override { inner_->close_files(); }

 private:
  ~ProgressMedia() = default;
  ZrlesMedia* inner_;
  ProgressBar* bar_;
  uint64_t read_ = 0;
};

}  // namespace

ZrlesMedia* progress_media_create(ZrlesMedia* inner, ProgressBar* bar) {
  return new (std::nothrow) ProgressMedia(inner, bar);
}

ProgressBar::ProgressBar(const char* label)
    : label_(label),
      terminal_((stream_mode(std_handle(std_stream::error)) & io_mode::kind_mask) == io_mode::console) {}

void ProgressBar::update(uint64_t done, uint64_t total) {
  if (!terminal_ || total == 0) return;
  // Example: 1500 of 3000 gives 50.
  const int percent = int(done >= total ? 100 : done * 100 / total);
  if (percent == shown_) return;
  shown_ = percent;
  char bar[kWidth + 1];
  // 50 × 40 / 100 gives 20 '#' followed by 20 '.'.
  const int filled = percent * kWidth / 100;
  for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
  bar[kWidth] = 0;
  char line[160];
  const size_t len = fmt_narrow(line, sizeof line, "\r%s [%s] %3d%%", label_, bar, percent);
  write_std(std_stream::error, line, len < sizeof line ? len : sizeof line - 1);
}

void ProgressBar::finish() {
  // Resetting shown_ to -1 makes a second call, such as the destructor's, write nothing.
  if (shown_ < 0) return;
  write_std(std_stream::error, "\n", 1);
  shown_ = -1;
}
