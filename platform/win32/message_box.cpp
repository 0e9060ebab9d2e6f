// Windows backend: the warning message box.
#include "platform/message_box.h"

#include "base/win32/windows_min.h"

// The desktop window owns the box, which has one OK button and a warning icon. The call returns
// after the user closes it.
void show_warning_box(const char16_t* caption, const char16_t* text) {
  MessageBoxW(GetDesktopWindow(), reinterpret_cast<const wchar_t*>(text),
              reinterpret_cast<const wchar_t*>(caption), MB_OK | MB_ICONWARNING);
}
