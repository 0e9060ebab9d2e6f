// Windows error numbers used as the system's error codes everywhere.
// 0 is success; every operation that can fail returns one of these.
#pragma once
#include <cstdint>

namespace werr {
constexpr uint32_t ok = 0;
constexpr uint32_t invalid_function = 1;
constexpr uint32_t file_not_found = 2;
constexpr uint32_t path_not_found = 3;
constexpr uint32_t access_denied = 5;         // also: verification failure
constexpr uint32_t invalid_handle = 6;
constexpr uint32_t bad_format = 11;
constexpr uint32_t invalid_data = 13;
constexpr uint32_t out_of_memory = 14;
constexpr uint32_t not_same_device = 17;
constexpr uint32_t no_more_files = 18;        // no more entries
constexpr uint32_t crc = 23;
constexpr uint32_t gen_failure = 31;
constexpr uint32_t sharing_violation = 32;
constexpr uint32_t handle_eof = 38;           // end of data
constexpr uint32_t insufficient_buffer = 39;  // buffer too small
constexpr uint32_t not_supported = 50;
constexpr uint32_t unexpected_network_error = 59;  // a connection's end
constexpr uint32_t netname_deleted = 64;           // a connection's end
constexpr uint32_t file_exists = 80;
constexpr uint32_t invalid_parameter = 87;
constexpr uint32_t broken_pipe = 109;         // end of stream, integrity failure
constexpr uint32_t disk_full = 112;
constexpr uint32_t timeout = 121;             // ERROR_SEM_TIMEOUT
constexpr uint32_t invalid_name = 123;
constexpr uint32_t pipe_busy = 231;
constexpr uint32_t dir_not_empty = 145;
constexpr uint32_t already_exists = 183;
constexpr uint32_t no_data = 232;
constexpr uint32_t pipe_not_connected = 233;
constexpr uint32_t wait_timeout = 258;
constexpr uint32_t directory = 267;
constexpr uint32_t not_found_filter = 303;
constexpr uint32_t pipe_connected = 535;
constexpr uint32_t service_not_active = 737;
constexpr uint32_t operation_aborted = 995;
constexpr uint32_t io_pending = 997;
constexpr uint32_t noaccess = 998;            // a buffer the system cannot write to
constexpr uint32_t not_found = 1168;
constexpr uint32_t cancelled = 1223;
constexpr uint32_t connection_aborted = 1236;
constexpr uint32_t retry = 1237;
constexpr uint32_t unknown_revision = 1305;
constexpr uint32_t privilege_not_held = 1314;
constexpr uint32_t invalid_window_handle = 1400;
constexpr uint32_t cant_resolve_filename = 1921;  // a link loop
}  // namespace werr
