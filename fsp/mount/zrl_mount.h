// Mounting a file set through the ZRL kernel extension: finding the
// installed extension, making sure it runs, asking it for a mount whose
// requests arrive as FSP traffic on the caller's channel, and reading the
// mount's information back.
//
// Errors are system error numbers: those of opening the extension's control
// device and of its control requests, 1305 for an extension whose version
// does not fit, 31 for a failing command tool, 121 for a request the
// extension cancelled, 1223 when the caller cancelled, 14 when memory runs
// out. On a machine without the extension every call fails at the first
// open with the system's error (2).
#pragma once
#include <cstdint>

#include "fsp/mount/mount_info.h"
#include "fsp/mount/mount_options.h"
#include "platform/handle.h"

class pin_i;

// "zrlsys_<tag>.control" from the installed driver files; found once and
// kept for the process ("zrlsys_.control" when none is installed).
const char* zrl_control_device_name();

// Opens and identifies the control device and checks that the extension
// runs; when it does not answer or its user-session part does not take the
// start signal, runs the command tool "sysstart" and tries once more. The
// wait for the tool ends early, with 1223, when pin (may be null) fires.
uint32_t zrl_ensure_started(pin_i* pin);

// Asks for a mount. On success *control is the open control connection,
// which the caller keeps open for as long as the mount is to exist and
// whose closing ends it; on failure it is invalid. options->cancel (may be
// null) cancels the request.
uint32_t zrl_create_mount(os_handle_t* control, const zrl_mount_options_t* options);

// Reads the information of the mount made on control.
uint32_t zrl_query_mount_info(os_handle_t control, zrl_mount_info_t* out);
