/* The sample program of the demo: says where it runs from, lists the files
   that came with it and passes back an exit code. */
#include <stdio.h>
#include <windows.h>

int wmain(int argc, wchar_t** argv) {
  wchar_t dir[MAX_PATH];
  WIN32_FIND_DATAW found;
  HANDLE find;
  GetCurrentDirectoryW(MAX_PATH, dir);
  wprintf(L"Hello from the sample program, running in %ls\n", dir);
  for (int i = 1; i < argc; ++i) wprintf(L"argument %d: %ls\n", i, argv[i]);
  find = FindFirstFileW(L"*", &found);
  if (find != INVALID_HANDLE_VALUE) {
    do {
      if (found.cFileName[0] != L'.') wprintf(L"  %ls\n", found.cFileName);
    } while (FindNextFileW(find, &found));
    FindClose(find);
  }
  return 42;
}
