// Termination signals: Ctrl+C, Ctrl+Break, closing the console, log-off and
// shutdown (on Windows; SIGINT, SIGTERM and SIGHUP on posix) fire the
// termination-request pin, process_pin(pin_index::terminate). A process
// without a console gets a hidden "SignalWindow" window on its own thread
// whose WM_CLOSE and WM_ENDSESSION do the same.
#pragma once
#include <cstdint>

// Installs the handlers, once per process; later calls return 0. Returns 0,
// or the error that kept the signal window (or, on posix, the signal
// thread) from starting; the console handler is in place regardless.
uint32_t install_termination_signals();
