// Ending a run with a failure: the box, exit code 99, and for a failing
// step its status and trace line first.
#pragma once
#include <cstdint>

#include "stub/failure.h"
#include "stub/run.h"

constexpr int kFailureExitCode = 99;

// Shows the failure's box; the run ends with 99. command_line is the text
// of the execution failure.
void fail(run_t* run, run_failure failure, const char* command_line = "");
// Records status, writes the step's trace line (none when empty), then fails.
void fail_step(run_t* run, uint32_t status, const char* trace_format, run_failure failure);
