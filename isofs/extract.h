// Extraction of a medium's tree into a directory on disk: directories,
// regular files with their creation and write times, and symbolic links.
#pragma once
#include <cstdint>

#include "base/pin.h"
#include "isofs/close_queue.h"
#include "isofs/extract_report.h"
#include "isofs/zrles.h"

// Copies the tree under the medium's default root into target (a UTF-8
// path, relative or absolute), creating it with its missing ancestors.
// Existing files are replaced, also hidden and system ones; nothing written
// is rolled back. File handles go to queue (null: a queue of the call's own,
// drained before returning). Entries are visited down to 20 levels: a
// directory on the 20th level is made but left empty. When the first pass
// has made symbolic links whose targets do not exist yet, further passes
// retry their fix-up while that resolves more of them.
//
// Nothing is ever made or written outside target: an entry whose name is
// not one plain path component, whose path does not fit 1200 bytes, or that
// would be reached through a symbolic link fails. A failed entry does not
// stop the walk. pin (may be null) ends the extraction early when it fires.
// When anything failed, "ERROR: %d extracting volume\n" goes to report (may
// be null).
// Errors: 0, 31 (some entry failed or pin fired), 14.
uint32_t extract_volume(pin_i* pin, kv_report_i* report, CloseQueue* queue, ZrlesVolume* medium,
                        const char* target);
