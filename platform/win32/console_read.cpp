// Console input reads interrupted by typing Enter: WriteConsoleInputW into
// "CONIN$", or into the handle itself where that cannot be opened.
#include "platform/win32/console_read.h"

#include "base/errors.h"

namespace {

// Scan code of the Enter key, set on each typed record alongside the virtual key VK_RETURN and the
// character '\r'.
constexpr WORD kEnterScanCode = 0x1C;

// node comes first so that type_enter can turn the node pointer it receives back into the record;
// h is the read's own handle, used only when "CONIN$" cannot be opened.
struct enter_rec_t {
  pin_node_t node;  // first: the callback finds the record from it
  HANDLE h = nullptr;
};

// One key event for Enter. A down record and an up record together make one keystroke, which the
// pending line read takes as the end of its line.
INPUT_RECORD enter_key(bool down) {
  INPUT_RECORD r{};
  r.EventType = KEY_EVENT;
  r.Event.KeyEvent.bKeyDown = down;
  r.Event.KeyEvent.wRepeatCount = 1;
  r.Event.KeyEvent.wVirtualKeyCode = VK_RETURN;
  r.Event.KeyEvent.wVirtualScanCode = kEnterScanCode;
  r.Event.KeyEvent.uChar.UnicodeChar = L'\r';
  return r;
}

void type_enter(pin_node_t* node) {
  const HANDLE own = reinterpret_cast<enter_rec_t*>(node)->h;
  const HANDLE conin = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE,
                                   FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                   nullptr);
  const INPUT_RECORD keys[2] = {enter_key(true), enter_key(false)};
  DWORD written;
  WriteConsoleInputW(conin != INVALID_HANDLE_VALUE ? conin : own, keys, 2, &written);
  if (conin != INVALID_HANDLE_VALUE) CloseHandle(conin);
  pin_node_done(node);
}

uint32_t read_line(HANDLE h, void* buffer, DWORD size, DWORD* done) {
  return ReadFile(h, buffer, size, done, nullptr) ? werr::ok : GetLastError();
}

}  // namespace

size_t console_line_length(const char* line, size_t size) {
  if (size && line[size - 1] == '\n') --size;
  if (size && line[size - 1] == '\r') --size;
  return size;
}

uint32_t console_read(HANDLE h, pin_i* pin, void* buffer, DWORD size, DWORD* done) {
  if (!pin) return read_line(h, buffer, size, done);
  enter_rec_t rec;
  rec.h = h;
  if (!pin->register_callback(type_enter, &rec.node)) return werr::operation_aborted;
  const uint32_t err = read_line(h, buffer, size, done);
  // A successful unregister means type_enter never ran, so the read's result is returned as it is.
  // Otherwise the loop below spins until the callback has cleared its node, because rec lives on
  // this stack.
  if (pin->unregister_callback(&rec.node)) return err;
  while (rec.node.callback.load(std::memory_order_acquire)) SwitchToThread();
  if (err) return err;
  *done = DWORD(console_line_length(static_cast<const char*>(buffer), *done));
  // With the line end taken off, an empty line means the typed Enter alone ended the read, so it
  // reports 995. For example, "ab\r\n" with *done 4 becomes 2 and returns 0.
  return *done ? werr::ok : werr::operation_aborted;
}
