// The one way into the Windows headers: native status codes and the NT
// declarations come along, in the order that keeps them from clashing.
// Only win32 backend files include this.
#pragma once
#define WIN32_NO_STATUS
#include <windows.h>
#undef WIN32_NO_STATUS
#include <ntstatus.h>
#include <winternl.h>
