// A pool of reusable worker threads for short background jobs.
#pragma once
#include "base/thread.h"

// Runs fn(arg) on the most recently parked idle worker, or on a new worker
// thread (kWorkerStack bytes of stack). False when no thread could be
// started; fn has not run then. Once process exit begins, parked workers
// end and finishing ones no longer park.
bool run_on_worker(thread_fn_t fn, void* arg);
