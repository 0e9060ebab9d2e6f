// The run's trace sink: every "error %d ..." line of the main sequence and
// of the steps it calls goes through it. Lines are written to standard error
// only while enabled (the use_stderr option); otherwise they are discarded
// unformatted.
#pragma once

#include "isofs/extract_report.h"

class Trace final : public kv_report_i {
 public:
  void enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  void write(const char* text) override;
  // Formats with the system's engine and writes the text with one write.
  void format(const char* format, ...) override;

 private:
  bool enabled_ = false;
};

// The one sink of the process.
Trace& trace();
