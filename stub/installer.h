// The exit codes of the kernel extension's command tool as error numbers.
#pragma once
#include <cstdint>

// 0 for 0; the table's number for 1 to 24; 31 above.
uint32_t installer_exit_error(uint32_t exit_code);
