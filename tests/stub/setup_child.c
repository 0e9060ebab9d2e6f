/* Stands in for a setup program: prints its arguments, its own path, its
   working directory and DIRIRO_SPLASH_SOCK, one per line, and exits with the code in
   SATCHEL_CHILD_EXIT (0 when unset). */
#include <stdio.h>
#include <stdlib.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t dir[MAX_PATH], self[MAX_PATH];
  const wchar_t* splash = _wgetenv(L"DIRIRO_SPLASH_SOCK");
  const wchar_t* code = _wgetenv(L"SATCHEL_CHILD_EXIT");
  for (int i = 1; i < argc; ++i) wprintf(L"arg=[%ls]\n", argv[i]);
  GetCurrentDirectoryW(MAX_PATH, dir);
  GetModuleFileNameW(NULL, self, MAX_PATH);
  wprintf(L"self=%ls\ncwd=%ls\nsplash=%ls\n", self, dir, splash ? splash : L"(none)");
  return code ? _wtoi(code) : 0;
}
