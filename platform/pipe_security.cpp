// Pipe security descriptor bytes. All fields are little-endian except a
// SID's identifier authority, which is a 6-byte big-endian number.
#include "platform/pipe_security.h"

#include <cstring>

#include "base/errors.h"

namespace {

// Each header is 8 bytes, as the writer lays them out. The descriptor header is 20 bytes:
// revision, a pad byte, the 16-bit control word and four 32-bit offsets. The ACL header is 8
// bytes: revision, pad, 16-bit size, 16-bit entry count and a 16-bit pad. An entry header is 8
// bytes: type, flags, 16-bit size and the 32-bit mask.
constexpr uint32_t kReadWrite = 0xC0000000;  // GENERIC_READ | GENERIC_WRITE
constexpr uint32_t kAll = 0x10000000;        // GENERIC_ALL
constexpr uint8_t kAllow = 0, kDeny = 1;
constexpr uint16_t kDaclPresent = 0x0004, kSelfRelative = 0x8000;
constexpr size_t kDescriptorHeader = 20, kAclHeader = 8, kAceHeader = 8;

// Well-known SIDs, in binary form.
constexpr uint8_t kLocalSystem[] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};
constexpr uint8_t kNetwork[] = {1, 1, 0, 0, 0, 0, 0, 5, 2, 0, 0, 0};
constexpr uint8_t kEveryone[] = {1, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0};
constexpr uint8_t kAdministrators[] = {1, 2, 0, 0, 0, 0, 0, 5, 32, 0, 0, 0, 0x20, 2, 0, 0};

// Accepts only revision 1 with at most 15 sub-authorities and a length that matches the count
// exactly; a count of 2 needs 16 bytes. A null pointer is refused.
bool valid_sid(const uint8_t* sid, size_t len) {
  return sid && len >= 8 && sid[0] == 1 && sid[1] <= 15 && len == 8 + 4u * sid[1];
}

// Appends little-endian fields to the caller's buffer without checking its size, so the caller
// must supply room for every byte. kPipeSecurityMaxBytes covers the largest SID.
class writer_c {
 public:
  explicit writer_c(uint8_t* out) : out_(out) {}
  void u8(uint8_t v) { out_[len_++] = v; }
  void u16(uint16_t v) {
    u8(static_cast<uint8_t>(v));
    u8(static_cast<uint8_t>(v >> 8));
  }
  // Low half first: 0xC0000000 is written as 00 00 00 C0.
  void u32(uint32_t v) {
    u16(static_cast<uint16_t>(v));
    u16(static_cast<uint16_t>(v >> 16));
  }
  void bytes(const uint8_t* p, size_t n) {
    std::memcpy(out_ + len_, p, n);
    len_ += n;
  }
  // The size field counts the header and the SID; for LocalSystem that is 8 + 12 = 20.
  void ace(uint8_t type, uint32_t mask, const uint8_t* sid, size_t sid_len) {
    u8(type);
    u8(0);  // no inheritance flags
    u16(static_cast<uint16_t>(kAceHeader + sid_len));
    u32(mask);
    bytes(sid, sid_len);
  }
  size_t length() const { return len_; }

 private:
  uint8_t* out_;
  size_t len_ = 0;
};

}  // namespace

uint32_t pipe_security_build(const void* user_sid, size_t sid_len, uint32_t flags,
                             pipe_security_t* out) {
  const auto* user = static_cast<const uint8_t*>(user_sid);
  if (!valid_sid(user, sid_len)) return werr::invalid_parameter;
  // With a 28-byte user SID this is 40 + 12 + 12 + 12 + 16 + 28 = 120, so the ACL size becomes
  // 128.
  const size_t aces = 5 * kAceHeader + sizeof kLocalSystem + sizeof kNetwork + sizeof kEveryone +
                      sizeof kAdministrators + sid_len;
  writer_c w(out->bytes);
  w.u8(1);  // revision
  w.u8(0);
  w.u16(kDaclPresent | kSelfRelative);
  w.u32(0);  // owner
  w.u32(0);  // group
  w.u32(0);  // SACL
  // The DACL starts right after the 20-byte header, because owner, group and SACL are all absent.
  w.u32(kDescriptorHeader);
  w.u8(2);  // ACL revision
  w.u8(0);
  w.u16(static_cast<uint16_t>(kAclHeader + aces));
  // This count must match the five ace calls below and the five headers counted in aces.
  w.u16(5);
  w.u16(0);
  w.ace(kAllow, kReadWrite, kLocalSystem, sizeof kLocalSystem);
  w.ace(kDeny, kAll, kNetwork, sizeof kNetwork);
  // Without the flag the Everyone entry stays, with an empty mask, so the count and the sizes do
  // not change.
  w.ace(kAllow, flags & listen_flag::everyone ? kReadWrite : 0, kEveryone, sizeof kEveryone);
  w.ace(kAllow, kReadWrite, kAdministrators, sizeof kAdministrators);
  w.ace(kAllow, kReadWrite, user, sid_len);
  // With the 28-byte example the total is 20 + 128 = 148 bytes.
  out->size = static_cast<uint32_t>(w.length());
  return werr::ok;
}
