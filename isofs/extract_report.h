// Where the extraction sends its trace line: the program's report sink,
// which writes to standard error only when tracing is on.
#pragma once

class kv_report_i {
 public:
  // Writes a text as it is.
  virtual void write(const char* text) = 0;
  // Formats a text with the system's format engine, then writes it.
  virtual void format(const char* format, ...) = 0;

 protected:
  ~kv_report_i() = default;
};
