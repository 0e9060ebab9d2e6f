// Threads: start-up with an exit callback, a process-wide record of every
// started thread, and the exit sequence that reaps them.
//
// At process exit pin 5 (exit_begins) fires, every started thread is waited
// for, pin 6 (threads_reaped) fires, idle wait events are closed and pin 7
// (exit_final) fires. A thread started here must therefore end once pin 5
// has fired, or exit waits for it.
#pragma once
#include <cstddef>

using thread_fn_t = void (*)(void* arg);

// Stack reservations used by the system.
constexpr size_t kWorkerStack = 0x30000;   // pool workers, protocol server threads
constexpr size_t kServiceStack = 0x60000;  // the alarm thread, transport threads

// Runs fn(arg) on a new thread with the process's default stack.
bool thread_start(thread_fn_t fn, void* arg);
// Runs fn(arg), then exit_fn(exit_arg) (may be null), on a new thread whose
// stack reservation is stack_size bytes (0: the process default). When the
// thread cannot be created, exit_fn runs at once on the caller's thread and
// the result is false.
bool thread_start_ex(thread_fn_t fn, void* arg, thread_fn_t exit_fn, void* exit_arg, size_t stack_size);

// The exit sequence up to pin 6; runs once, later calls return at once.
// Called by the process's exit handlers; exposed for the alarm thread's own
// handler, which must have pin 5 fire before it waits for its thread.
void run_exit_sequence();
