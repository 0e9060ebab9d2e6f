// A progress bar for long work, drawn on standard error only when that is a
// terminal; when it is not, nothing is written.
#pragma once
#include <cstdint>

#include "container/verify.h"
#include "isofs/zrles.h"

class ProgressBar {
 public:
  explicit ProgressBar(const char* label);
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;
  ~ProgressBar() { finish(); }

  // done of total; redraws only when the shown percentage changes.
  void update(uint64_t done, uint64_t total);
  // Ends the bar's line once something was drawn.
  void finish();

 private:
  const char* label_;
  bool terminal_;
  int shown_ = -1;  // percentage on screen; -1 before the first draw
};

// The verification pass's view as a progress bar: it never offers Skip, so
// exists() stays true until the pass ends.
class ProgressVerifyView final : public CisoVerifyView {
 public:
  explicit ProgressVerifyView(const char* label) : bar_(label) {}
  bool create() override { return true; }
  bool exists() override { return true; }
  bool visible() override { return visible_; }
  void show() override { visible_ = true; }
  void set_text(const char*) override {}
  void set_progress(uint32_t position) override {
    if (visible_) bar_.update(position, 10000);
  }
  void destroy() override { bar_.finish(); }

 private:
  ProgressBar bar_;
  bool visible_ = false;
};

// A medium's sector source that moves a bar with the bytes read from it:
// extraction reads about the whole medium once. Takes the inner source
// over; the bar must outlive it.
ZrlesMedia* progress_media_create(ZrlesMedia* inner, ProgressBar* bar);
