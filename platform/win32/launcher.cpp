// Windows backend of the process launcher: CreateProcessW with an explicit
// handle list (or CreateProcessWithLogonW), waits, the process environment.
#include "base/win32/windows_min.h"
#include "base/errors.h"
#include "base/str.h"
#include "platform/file.h"
#include "platform/launcher_sys.h"

const char kPathListSeparator = ';';
const bool kExtensionRules = true;

namespace {

// The handle value passes unchanged between the portable handle type and HANDLE, in both
// directions.
HANDLE to_win(os_handle_t h) { return reinterpret_cast<HANDLE>(h); }
os_handle_t from_win(HANDLE h) { return reinterpret_cast<os_handle_t>(h); }

// A null string gives null without touching the pool, so optional request fields such as the user,
// domain or directory stay null.
wchar_t* wide(malloc_i* mp, const char* s) {
  return s ? reinterpret_cast<wchar_t*>(mp_narrow_to_wide(mp, s)) : nullptr;
}

// Each string with its terminating zero, then one more zero.
wchar_t* environment_block(malloc_i* mp, const char* const* env) {
  // Starts at 1 for the closing zero. Each string adds its UTF-16 length plus its own zero: for
  // "A=1" and "B=22" units is 1 + 4 + 5 = 10.
  size_t units = 1;
  for (size_t i = 0; env[i]; ++i) units += utf8_to_utf16(nullptr, 0, env[i]) + 1;
  auto* block = static_cast<char16_t*>(mp->alloc(units * sizeof(char16_t)));
  if (!block) return nullptr;
  char16_t* p = block;
  // The room left is passed on each call, and the pointer moves past the string and its zero, so
  // the strings lie back to back.
  for (size_t i = 0; env[i]; ++i) p += utf8_to_utf16(p, units - size_t(p - block), env[i]) + 1;
  return reinterpret_cast<wchar_t*>(block);
}

// The null device gives end of data on reads and discards writes, so a child with an unset slot
// still has a usable standard handle.
uint32_t open_null(os_handle_t* slot) {
  const HANDLE h = CreateFileW(L"\\\\.\\NUL", FILE_READ_DATA | FILE_WRITE_DATA,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  if (h == INVALID_HANDLE_VALUE) return GetLastError();
  *slot = from_win(h);
  return werr::ok;
}

// The slot ends up holding an inheritable copy, and the original is closed. If duplication fails,
// the slot keeps the original handle.
uint32_t make_inheritable(os_handle_t* slot) {
  const HANDLE self = GetCurrentProcess();
  HANDLE copy;
  if (!DuplicateHandle(self, to_win(*slot), self, &copy, 0, TRUE, DUPLICATE_SAME_ACCESS))
    return GetLastError();
  CloseHandle(to_win(*slot));
  *slot = from_win(copy);
  return werr::ok;
}

// The three slots filled (the null device for a missing handle) and made
// inheritable, in the start-up information.
uint32_t prepare_std(os_handle_t* slots, STARTUPINFOW* si) {
  // An error stops the loop, and the slots already handled keep their inheritable copies. On
  // success the request's slots hold the copies, not the caller's handles.
  for (int i = 0; i < 3; ++i) {
    uint32_t err = slots[i] == kInvalidHandle ? open_null(&slots[i]) : werr::ok;
    if (!err) err = make_inheritable(&slots[i]);
    if (err) return err;
  }
  si->dwFlags = STARTF_USESTDHANDLES;
  si->hStdInput = to_win(slots[0]);
  si->hStdOutput = to_win(slots[1]);
  si->hStdError = to_win(slots[2]);
  return werr::ok;
}

struct create_args_t {
  wchar_t* command_line;
  wchar_t* env;
  wchar_t* dir;
  DWORD flags;
};

uint32_t create_plain(const create_args_t& a, BOOL inherit, STARTUPINFOW* si,
                      PROCESS_INFORMATION* pi) {
  return CreateProcessW(nullptr, a.command_line, nullptr, nullptr, inherit, a.flags, a.env, a.dir,
                        si, pi)
             ? werr::ok
             : GetLastError();
}

// Only the three standard handles reach the child: the attribute list names
// them as the whole set of inherited handles.
uint32_t create_with_handles(const spawn_request_t* req, create_args_t a, PROCESS_INFORMATION* pi) {
  STARTUPINFOEXW si{};
  si.StartupInfo.cb = sizeof si;
  uint32_t err = prepare_std(req->std_slots, &si.StartupInfo);
  if (err) return err;
  HANDLE handles[3] = {si.StartupInfo.hStdInput, si.StartupInfo.hStdOutput, si.StartupInfo.hStdError};
  SIZE_T size = 0;
  // This first call only reports the byte size needed for one attribute; its failure is expected
  // and ignored.
  InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
  kv_mp_c mp;
  si.lpAttributeList = static_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(mp.alloc(size));
  if (!si.lpAttributeList) return werr::out_of_memory;
  if (!InitializeProcThreadAttributeList(si.lpAttributeList, 1, 0, &size)) return GetLastError();
  if (UpdateProcThreadAttribute(si.lpAttributeList, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, handles,
                                sizeof handles, nullptr, nullptr)) {
    // Without this flag CreateProcessW would read the start-up information as the short form and
    // never see the attribute list.
    a.flags |= EXTENDED_STARTUPINFO_PRESENT;
    // Inheritance must be on for the handle list to take effect; the list then limits it to the
    // three handles.
    err = create_plain(a, TRUE, &si.StartupInfo, pi);
  } else {
    err = GetLastError();
  }
  // The list is deleted before the pool that holds its memory goes out of scope.
  DeleteProcThreadAttributeList(si.lpAttributeList);
  return err;
}

uint32_t create_with_logon(const spawn_request_t* req, const create_args_t& a,
                           PROCESS_INFORMATION* pi) {
  kv_mp_c mp;
  const wchar_t* user = wide(&mp, req->user);
  const wchar_t* domain = wide(&mp, req->domain);
  auto* password = reinterpret_cast<char16_t*>(wide(&mp, req->password));
  uint32_t err = werr::out_of_memory;
  if (user && domain && password) {
    STARTUPINFOW si{};
    si.cb = sizeof si;
    err = CreateProcessWithLogonW(user, domain, reinterpret_cast<wchar_t*>(password),
                                  LOGON_WITH_PROFILE, nullptr, a.command_line, a.flags, a.env,
                                  a.dir, &si, pi)
              ? werr::ok
              : GetLastError();
  }
  // The wide password copy is zeroed whether or not the logon worked, so it does not stay readable
  // in the pool's memory.
  if (password)
    for (char16_t* p = password; *p; ++p) *p = 0;
  return err;
}

}  // namespace

uint32_t launcher_spawn(const spawn_request_t* req, spawned_t* out) {
  kv_mp_c mp;
  create_args_t a;
  a.command_line = wide(&mp, req->command_line);
  a.env = req->env ? environment_block(&mp, req->env) : nullptr;
  a.dir = wide(&mp, req->working_dir);
  // A null from wide can mean an absent field or a failed allocation; the pool's failure count
  // tells them apart.
  if (mp.failure_count()) return werr::out_of_memory;
  a.flags = a.env ? CREATE_UNICODE_ENVIRONMENT : 0;
  // A detached child has no console, so the no-window flag is only applied when the child is not
  // detached.
  if (req->detached)
    a.flags |= DETACHED_PROCESS;
  else if (req->no_window)
    a.flags |= CREATE_NO_WINDOW;
  const os_handle_t* slots = req->std_slots;
  const bool any_std =
      slots[0] != kInvalidHandle || slots[1] != kInvalidHandle || slots[2] != kInvalidHandle;
  PROCESS_INFORMATION pi{};
  STARTUPINFOW si{};
  si.cb = sizeof si;
  // A user chooses the logon path, and the standard slots are not used then. Otherwise any set
  // slot chooses the handle-list path. With neither, nothing is inherited and the child gets the
  // default standard handles.
  const uint32_t err = req->user ? create_with_logon(req, a, &pi)
                       : any_std ? create_with_handles(req, a, &pi)
                                 : create_plain(a, FALSE, &si, &pi);
  if (err) return err;
  // Only the process handle is handed back; the thread handle is closed here so it does not stay
  // open.
  CloseHandle(pi.hThread);
  out->process = from_win(pi.hProcess);
  out->id = pi.dwProcessId;
  return werr::ok;
}

uint32_t launcher_duplicate(os_handle_t h, os_handle_t* out) { return file_duplicate(h, out); }

void launcher_close_process(os_handle_t process, bool) { CloseHandle(to_win(process)); }

// The terminated process reports 0xFFFFFFFF as its exit code.
void launcher_terminate(os_handle_t process) { TerminateProcess(to_win(process), 0xFFFFFFFF); }

char** launcher_read_environment(malloc_i* mp) {
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return nullptr;
  size_t n = 0;
  // The block ends at the first empty string, so n counts the variables up to that point.
  for (const wchar_t* p = block; *p; p += wcslen(p) + 1) ++n;
  auto* strings = static_cast<const char16_t**>(mp->alloc((n + 1) * sizeof(char16_t*)));
  const wchar_t* p = block;
  for (size_t i = 0; strings && i < n; ++i, p += wcslen(p) + 1)
    strings[i] = reinterpret_cast<const char16_t*>(p);
  char** env = strings ? mp_array_to_narrow(mp, strings) : nullptr;
  // The array points into the block, so the conversion must finish before the block is freed.
  FreeEnvironmentStringsW(block);
  return env;
}

char* launcher_computer_name(malloc_i* mp) {
  wchar_t name[300];
  DWORD len = 300;
  if (!GetComputerNameW(name, &len)) return nullptr;
  // On success len holds the name's length without its terminating zero.
  return mp_wide_to_narrow(mp, reinterpret_cast<const char16_t*>(name), len);
}
