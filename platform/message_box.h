// Warning message boxes, owned by the desktop window, with one OK button.
#pragma once

// Shows the box and returns when it is dismissed (at once when the session
// has no display).
void show_warning_box(const char16_t* caption, const char16_t* text);
