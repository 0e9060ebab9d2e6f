// Finding the installed kernel extension: its driver file's tag names the
// control device.
#pragma once
#include "base/pool.h"

// Where the extension's driver files are installed.
constexpr const char* kZrlDriverDir = "C:\\Windows\\System32\\Drivers";
// The longest control device name, in bytes.
constexpr size_t kZrlMaxDeviceName = 99;

// The tag of the driver files "zrlsys_<tag>.sys" in dir: the greatest tag
// as text, compared without regard to case and, when equal that way,
// exactly (so "9" beats "10"). Empty when dir holds none or cannot be
// listed. Tags whose control device name would not fit kZrlMaxDeviceName
// are passed over. Null when the allocation fails.
char* zrl_driver_tag_in(malloc_i* mp, const char* dir);

// "zrlsys_<tag>.control" for a tag.
char* zrl_device_name_for(malloc_i* mp, const char* tag);
