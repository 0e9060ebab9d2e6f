/* Stands in for a setup program: prints its arguments, its own path, its
   working directory and DIRIRO_SPLASH_SOCK, one per line, and exits with the code in
   SATCHEL_CHILD_EXIT (0 when unset). With SATCHEL_CHILD_WAIT set it then
   prints "waiting" and waits up to 30 seconds for Ctrl+C, after which it
   prints "interrupted" and exits with 130. */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

static HANDLE interrupted;

static BOOL WINAPI on_console_event(DWORD type) {
  if (type != CTRL_C_EVENT && type != CTRL_BREAK_EVENT) return FALSE;
  SetEvent(interrupted);
  return TRUE;
}

static int wait_for_interrupt(int code) {
  interrupted = CreateEventW(NULL, TRUE, FALSE, NULL);
  SetConsoleCtrlHandler(on_console_event, TRUE);
  wprintf(L"waiting\n");
  fflush(stdout);
  if (WaitForSingleObject(interrupted, 30000) != WAIT_OBJECT_0) return code;
  wprintf(L"interrupted\n");
  return 130;
}

int wmain(int argc, wchar_t** argv) {
  wchar_t dir[MAX_PATH], self[MAX_PATH];
  const wchar_t* splash = _wgetenv(L"DIRIRO_SPLASH_SOCK");
  const wchar_t* code = _wgetenv(L"SATCHEL_CHILD_EXIT");
  const int exit_code = code ? _wtoi(code) : 0;
  for (int i = 1; i < argc; ++i) wprintf(L"arg=[%ls]\n", argv[i]);
  GetCurrentDirectoryW(MAX_PATH, dir);
  GetModuleFileNameW(NULL, self, MAX_PATH);
  wprintf(L"self=%ls\ncwd=%ls\nsplash=%ls\n", self, dir, splash ? splash : L"(none)");
  return _wgetenv(L"SATCHEL_CHILD_WAIT") ? wait_for_interrupt(exit_code) : exit_code;
}
