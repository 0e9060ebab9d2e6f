// Symbolic links and the privileges that making them needs.
#pragma once
#include <cstdint>

#include "platform/handle.h"

// Creates a symbolic link at link_path pointing to target. The target text
// may use either separator; "/mnt/<letter>" at its start names that drive's
// root ("/mnt/d/data" is "D:\data"). A relative target stays relative to the
// link's directory (*relative, may be null, tells which). The link is a
// directory link when the target is a directory now, a file link otherwise.
// existing, when valid, is a handle already opened on the link path without
// following links, which becomes the link; otherwise the link is created
// and nothing may exist at link_path. When the link data cannot be set on
// an entry this call created, the entry is removed again.
// Errors: 0, 87 (link data too long), 123, 183 (link_path exists), the
// system's.
uint32_t create_symbolic_link(const char* link_path, os_handle_t existing, const char* target,
                              bool* relative);

// Makes a link's file-or-directory kind match its target's, recreating the
// link when they differ. Errors: 0, 2 or 3 while the target does not exist,
// 109 when the target is itself a link, the system's.
uint32_t fix_symbolic_link(const char* link_path);

// Enables a privilege (for example "SeCreateSymbolicLinkPrivilege") in the
// thread's token, or else the process's. Errors: 0, the system's (1300 when
// the token does not hold it).
uint32_t enable_privilege(const char* name);
