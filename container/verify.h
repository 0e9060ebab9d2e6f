// Media verification: one pass that reads every block of an opened
// container (checking digests, without decompressing when a digest exists),
// driving a small progress view that appears only for long passes.
#pragma once
#include <cstdint>

#include "container/reader.h"

// The progress window of a verification pass. The window operations are
// called on the verifying thread; exists() is where a real window processes
// its pending messages, so that Skip and close take effect.
class CisoVerifyView {
 public:
  // Creates the window hidden and centred. False when it cannot be created.
  virtual bool create() = 0;
  // False once the user pressed Skip or closed the window.
  virtual bool exists() = 0;
  virtual bool visible() = 0;
  virtual void show() = 0;
  virtual void set_text(const char* text) = 0;
  // Position from 0 to 10000.
  virtual void set_progress(uint32_t position) = 0;
  // Destroys the window when it still exists.
  virtual void destroy() = 0;

 protected:
  ~CisoVerifyView() = default;
};

// A view that is never shown (for runs without a window).
CisoVerifyView* ciso_hidden_verify_view();

constexpr uint32_t kVerifyChunk = 256 * 1024;

// Reads the whole media in chunks of 256 KiB. Returns 0 when every block
// read and checked, or when the user skipped; the first read error
// otherwise; 14 when the view cannot be created. The view appears after 5
// seconds, or after 2 while less than half is done, and shows
// "Elapsed time: m:ss". now_ms (null: the system tick count) is the clock.
uint32_t verify_media(CisoReader* reader, CisoVerifyView* view, uint64_t (*now_ms)() = nullptr);
