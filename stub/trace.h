// The run's trace sink: every "error %d ..." line of the main sequence goes
// through it. Lines are written to standard error only while enabled (the
// use_stderr option); otherwise they are discarded unformatted.
#pragma once

class Trace {
 public:
  void enable(bool on) { enabled_ = on; }
  bool enabled() const { return enabled_; }
  // Formats with the system's engine and writes the text with one write.
  void line(const char* format, ...);

 private:
  bool enabled_ = false;
};

// The one sink of the process.
Trace& trace();
