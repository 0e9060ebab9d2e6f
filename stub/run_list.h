// The run list: the ';'-separated programs of run_exe, tried left to right
// from the program directory with the stub's own arguments; the first that
// starts is the one the run waits for.
#pragma once
#include <cstdint>

#include "platform/launcher.h"
#include "stub/run.h"

// Starts the first entry that starts. On success *started is its launcher
// (the caller releases it). Otherwise traces "error %d running ..." and
// returns the last start error (2 when the list had no entry), with
// *command_line the launch array quoted into one line (empty when no entry
// was tried).
uint32_t start_run_list(run_t* run, const char* program_dir, process_launcher_i** started,
                        const char** command_line);
