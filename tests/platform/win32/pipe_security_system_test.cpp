// The pipe security descriptor as the system reads it: a valid descriptor
// whose DACL reads back as the five entries, accepted by a new pipe.
#include <gtest/gtest.h>

#include <string>

#include "base/win32/windows_min.h"
#include "platform/pipe_security.h"

// Included after the Windows headers it depends on.
#include <sddl.h>

namespace {

// Converts the SID text, builds the descriptor from the SID and its length with the given flags,
// and frees the SID, reporting any failure through EXPECT.
pipe_security_t build(const wchar_t* user_text, uint32_t flags) {
  PSID user = nullptr;
  EXPECT_TRUE(ConvertStringSidToSidW(user_text, &user));
  pipe_security_t sd{};
  EXPECT_EQ(pipe_security_build(user, GetLengthSid(user), flags, &sd), 0u);
  LocalFree(user);
  return sd;
}

// Returns false when the text does not convert, so a bad table entry fails the comparison.
bool sid_is(PSID sid, const wchar_t* text) {
  PSID expected = nullptr;
  if (!ConvertStringSidToSidW(text, &expected)) return false;
  const bool same = EqualSid(sid, expected);
  LocalFree(expected);
  return same;
}

// With the everyone flag the DACL must hold, in order: read/write allowed to LocalSystem, all
// access denied to NETWORK, read/write allowed to Everyone and to Administrators, then the user
// SID passed to build.
TEST(PipeSecuritySystem, DaclReadsBackAsFiveEntries) {
  pipe_security_t sd = build(L"S-1-5-21-1-2-3-1001", listen_flag::everyone);
  ASSERT_TRUE(IsValidSecurityDescriptor(sd.bytes));
  BOOL present = FALSE, defaulted = FALSE;
  ACL* dacl = nullptr;
  ASSERT_TRUE(GetSecurityDescriptorDacl(sd.bytes, &present, &dacl, &defaulted));
  ASSERT_TRUE(present && dacl && IsValidAcl(dacl));
  ASSERT_EQ(dacl->AceCount, 5);
  const struct {
    BYTE type;
    ACCESS_MASK mask;
    const wchar_t* sid;
  } entries[] = {{ACCESS_ALLOWED_ACE_TYPE, GENERIC_READ | GENERIC_WRITE, L"S-1-5-18"},
                 {ACCESS_DENIED_ACE_TYPE, GENERIC_ALL, L"S-1-5-2"},
                 {ACCESS_ALLOWED_ACE_TYPE, GENERIC_READ | GENERIC_WRITE, L"S-1-1-0"},
                 {ACCESS_ALLOWED_ACE_TYPE, GENERIC_READ | GENERIC_WRITE, L"S-1-5-32-544"},
                 {ACCESS_ALLOWED_ACE_TYPE, GENERIC_READ | GENERIC_WRITE, L"S-1-5-21-1-2-3-1001"}};
  for (DWORD i = 0; i < 5; ++i) {
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, i, &ace));
    // Allowed and denied entries share one layout.
    const auto* entry = static_cast<ACCESS_ALLOWED_ACE*>(ace);
    EXPECT_EQ(entry->Header.AceType, entries[i].type) << i;
    EXPECT_EQ(entry->Mask, entries[i].mask) << i;
    // SidStart marks where the entry's SID begins; the const_cast is there because sid_is takes a
    // non-const PSID.
    EXPECT_TRUE(sid_is(const_cast<DWORD*>(&entry->SidStart), entries[i].sid)) << i;
  }
}

TEST(PipeSecuritySystem, NewPipeAcceptsTheDescriptor) {
  pipe_security_t sd = build(L"S-1-5-18", 0);
  SECURITY_ATTRIBUTES attributes{sizeof attributes, sd.bytes, FALSE};
  const std::wstring name =
      L"\\\\.\\pipe\\satchel-sd-test-" + std::to_wstring(GetCurrentProcessId());
  // FILE_FLAG_FIRST_PIPE_INSTANCE with a single instance makes the system create a new pipe with
  // this descriptor; the process id keeps the name apart from other runs.
  HANDLE pipe = CreateNamedPipeW(name.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_FIRST_PIPE_INSTANCE,
                                 PIPE_TYPE_BYTE | PIPE_WAIT, 1, 0x8000, 0x8000, 5000, &attributes);
  ASSERT_NE(pipe, INVALID_HANDLE_VALUE) << GetLastError();
  CloseHandle(pipe);
}

}  // namespace
