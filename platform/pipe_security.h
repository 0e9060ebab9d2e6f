// The security descriptor of a listening pipe: a self-relative descriptor
// (revision 1, DACL present, no owner, group or SACL) whose ACL (revision 2)
// holds five entries in this order:
//   allow LocalSystem (S-1-5-18)            read and write
//   deny  network logons (S-1-5-2)          everything
//   allow Everyone (S-1-1-0)                read and write with listen_flag::everyone, else nothing
//   allow Administrators (S-1-5-32-544)     read and write
//   allow the creating user                 read and write
// The deny entry comes before Everyone, so a client from another machine is
// refused even when Everyone is allowed.
#pragma once
#include <cstddef>
#include <cstdint>

// Listener flags.
namespace listen_flag {
constexpr uint32_t process_user = 1;  // the creating user is the process token's user
constexpr uint32_t everyone = 4;      // Everyone may read and write
}  // namespace listen_flag

// A SID: 8 bytes and 4 per sub-authority, at most 15 of them.
constexpr size_t kMaxSidBytes = 8 + 4 * 15;
// Descriptor header, ACL header, four fixed entries and the user's entry.
constexpr size_t kPipeSecurityMaxBytes = 20 + 8 + 20 + 20 + 20 + 24 + 8 + kMaxSidBytes;

struct pipe_security_t {
  alignas(8) uint8_t bytes[kPipeSecurityMaxBytes];
  uint32_t size;
};

// Builds the descriptor for the binary SID of the creating user.
// Errors: 0, 87 (the user SID is malformed).
uint32_t pipe_security_build(const void* user_sid, size_t sid_len, uint32_t flags,
                             pipe_security_t* out);
