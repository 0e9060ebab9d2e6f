// What the concurrency kit needs from the operating system: manual-reset
// events to sleep on, threads with a chosen stack reservation and a way to
// wait for their end, and the thread id. Each platform folder implements
// these in its kit_event.cpp and kit_thread.cpp; nothing outside the kit
// calls them.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/lock.h"  // kWaitForever

// A manual-reset event, created not signalled. Null on failure.
struct sys_event_t;
sys_event_t* sys_event_create();
void sys_event_set(sys_event_t* ev);
void sys_event_clear(sys_event_t* ev);
// True when the event is signalled, false on timeout. An alertable wait
// runs the completion routines queued to the thread meanwhile; only the
// alarm thread's sleep is alertable, since those routines take the kit's
// locks and must never run inside a wait for one.
bool sys_event_wait(sys_event_t* ev, uint32_t timeout_ms, bool alertable);
void sys_event_close(sys_event_t* ev);
// A sleep that runs no completion routines.
void sys_sleep(uint32_t ms);

// Starts a thread that runs thread_main(record). stack_reserve 0 keeps the
// process default. Returns 0 and the handle, or the system's error.
void thread_main(void* record);
uint32_t sys_thread_start(void* record, size_t stack_reserve, uintptr_t* handle);
// True when the thread has ended within timeout_ms. On true the handle is
// spent: only sys_thread_close(handle, true) may follow.
bool sys_thread_wait(uintptr_t handle, uint32_t timeout_ms);
// Gives the handle back; ended says whether sys_thread_wait saw the end.
void sys_thread_close(uintptr_t handle, bool ended);
// Lets a finishing thread run its exit work ahead of others.
void sys_thread_raise_priority();
// Non-zero and unique among the live threads of the process.
uint64_t sys_thread_id();

// Kit-internal, portable: the first lock, thread start or wait-node request
// calls kit_init, which arranges the process exit sequence; wait_nodes_free
// closes the idle per-thread wait events at exit.
void kit_init();
void wait_nodes_free();

// Installs the termination signals' handlers; called once per process.
// Returns 0 or the error that kept a part from starting.
uint32_t sys_install_termination_signals();
