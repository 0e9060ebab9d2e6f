/*
 * Looks an exit code up in a fixed table of 25 error numbers; codes past the table give 31.
 */
#include "stub/installer.h"

uint32_t installer_exit_error(uint32_t exit_code) {
  static const uint32_t kErrors[] = {0,  109, 1223, 1,   87,   5,  14, 31,   1168, 3,  183, 39, 123,
                                     145, 38, 5,    303, 11, 121, 267, 18, 737, 1237, 23, 17};
  return exit_code < sizeof kErrors / sizeof kErrors[0] ? kErrors[exit_code] : 31;
}
