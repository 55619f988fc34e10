// SPDX-License-Identifier: MIT
// The console on Windows: text as UTF-16 through WriteConsoleW, keys from
// the console's input records, Ctrl-C through a console control handler.
#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <deque>
#include <string>

#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/errors.h"
#include "platform/keyevent.h"
#include "platform/memory_internal.h"
#include "platform/win32_internal.h"
#include "platform/winerrors.h"

namespace {

// What the console is bound to: the console itself (CONIN$ and CONOUT$)
// whatever the standard handles are, or without one the standard handles.
HANDLE g_out = INVALID_HANDLE_VALUE;
HANDLE g_in = INVALID_HANDLE_VALUE;
bool g_console_out = false;  // g_out is a console: UTF-16 through WriteConsoleW
bool g_console_in = false;   // g_in is a console: input records

std::deque<Keystroke> g_keys;  // keys read, not yet given out
bool g_break_check = true;

// The input mode as it was, and whether it was changed; read by the control
// handler, which runs on a thread of its own.
DWORD g_saved_mode = 0;
volatile LONG g_mode_changed = 0;
volatile LONG g_reading = 0;  // in a key read with break checking off
// A step that an ending must not cut in two: kFree, kHeld while one runs,
// kEnding once the control handler ends the program, which no step then
// begins to stop.
constexpr LONG kFree = 0, kHeld = 1, kEnding = 2;
volatile LONG g_held = kFree;

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetConsoleMode(handle, &mode) != 0;
}

// Binds `handle` to the console's own `name` (CONIN$, CONOUT$) when there is
// a console, else to the standard handle `standard`; true for the console.
bool Bind(const wchar_t* name, DWORD standard, HANDLE& handle) {
  const HANDLE console = CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                                     FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (IsConsole(console)) {
    handle = console;
    return true;
  }
  if (console != INVALID_HANDLE_VALUE) CloseHandle(console);
  handle = GetStdHandle(standard);
  return false;
}

// The console window as it is now; false without one.
bool Window(SMALL_RECT& window) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!g_console_out || GetConsoleScreenBufferInfo(g_out, &info) == 0) {
    return false;
  }
  window = info.srWindow;
  return true;
}

void RestoreMode() {
  if (InterlockedExchange(&g_mode_changed, 0) != 0) {
    SetConsoleMode(g_in, g_saved_mode);
  }
}

// Keys, unechoed and one at a time, as key records rather than the
// terminal sequences a console can be asked for; Ctrl-C is a key (processed
// input off) while a key is read with break checking off, and a break
// otherwise.
void SetKeyMode(bool reading) {
  if (!g_console_in) return;
  if (InterlockedCompareExchange(&g_mode_changed, 1, 0) == 0 &&
      GetConsoleMode(g_in, &g_saved_mode) == 0) {
    g_mode_changed = 0;
    return;
  }
  DWORD mode = g_saved_mode &
               ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                                   ENABLE_VIRTUAL_TERMINAL_INPUT);
  mode |= ENABLE_PROCESSED_INPUT;
  if (reading) mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  SetConsoleMode(g_in, mode);
}

// Ctrl-C and Ctrl-Break outside a key read end the program with status 255
// and write nothing. Ctrl-Break is a signal even with processed input off:
// during a key read with break checking off it becomes the key 3.
BOOL WINAPI OnControl(DWORD event) {
  const bool ends =
      (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT) || g_reading == 0;
  // The handler runs on a thread of its own: a held step is let finish,
  // and none begins after it.
  while (ends && InterlockedCompareExchange(&g_held, kEnding, kFree) == kHeld) {
    Sleep(1);
  }
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (g_reading != 0) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = TRUE;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode = 'C';
      record.Event.KeyEvent.uChar.UnicodeChar = 3;
      record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
      DWORD written = 0;
      WriteConsoleInputW(g_in, &record, 1, &written);
      return TRUE;
    }
    RestoreMode();
    ExitProcess(255);
  }
  // The window closing, logoff, shutdown: the system ends the program.
  RestoreMode();
  return FALSE;
}

// The error number of the write that failed, for the caller to return.
int WriteFailed() {
  const DWORD error = GetLastError();
  return Win32ErrorNumber(error == 0 ? ERROR_WRITE_FAULT : error);
}

// 0, or the error number of the write that failed.
int WriteBytes(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (WriteFile(handle, data, chunk, &done, nullptr) == 0 || done == 0) {
      return WriteFailed();
    }
    data += done;
    size -= done;
  }
  return 0;
}

// UTF-8 as UTF-16, so that names and the box line show right whatever the
// console's code page is. The text is whole lines and names made safe, so
// nothing is split inside a character.
int WriteUtf16(std::string_view text) {
  const std::wstring wide = Widen(text, CP_UTF8);
  const wchar_t* at = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    if (WriteConsoleW(g_out, at, chunk, &done, nullptr) == 0 || done == 0) {
      return WriteFailed();
    }
    at += done;
    left -= done;
  }
  return 0;
}

// The next key: keys already decoded first, then the console's records.
// When no key can be read any more, Esc.
Keystroke ReadWholeKey() {
  constexpr Keystroke kEndOfInput{27, 0};
  while (g_keys.empty()) {
    if (!g_console_in) {
      char byte = 0;
      DWORD got = 0;
      if (ReadFile(g_in, &byte, 1, &got, nullptr) == 0 || got == 0) {
        return kEndOfInput;
      }
      // A NUL byte is Ctrl+@, as the terminal's decoder takes it: no key
      // is {0, 0}.
      g_keys.push_back(byte == 0
                           ? Keystroke{0, keycode::kCtrl2}
                           : Keystroke{static_cast<std::uint8_t>(byte), 0});
      break;
    }
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (ReadConsoleInputW(g_in, records, 64, &got) == 0) {
      return kEndOfInput;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const KeyEvent event{record.bKeyDown != 0, record.wVirtualKeyCode,
                           record.wVirtualScanCode, record.uChar.UnicodeChar,
                           record.dwControlKeyState};
      if (const auto key = KeyFromEvent(event)) {
        for (WORD n = 0; n < record.wRepeatCount || n == 0; ++n) {
          g_keys.push_back(*key);
        }
      }
    }
  }
  const Keystroke key = g_keys.front();
  g_keys.pop_front();
  return key;
}

}  // namespace

void StartConsole() {
  g_console_out = Bind(L"CONOUT$", STD_OUTPUT_HANDLE, g_out);
  g_console_in = Bind(L"CONIN$", STD_INPUT_HANDLE, g_in);
  SetConsoleCtrlHandler(OnControl, TRUE);
  TakeOverNoMemory();
}

void CHECKBREAK(bool on) { g_break_check = on; }

int PutOnScreen(std::string_view text) {
  return g_console_out ? WriteUtf16(text)
                       : WriteBytes(g_out, text.data(), text.size());
}

void StartKeyRead() {
  // Ctrl-C is a key from before the question is on the screen: typed as
  // it appears, it must not end the run.
  const bool askey = !g_break_check;
  g_reading = askey ? 1 : 0;
  SetKeyMode(askey);
  FlushConsole();
}

// The console's input records are kept as they came, typed ahead or not.
void DiscardTypeAhead() {}

Keystroke ReadKeystroke() {
  const Keystroke key = ReadWholeKey();
  g_reading = 0;
  SetKeyMode(false);
  return key;
}

void EnterSingleKeyMode() { SetKeyMode(false); }

unsigned ScreenRows() {
  SMALL_RECT window{};
  const int rows = Window(window) ? window.Bottom - window.Top + 1 : 0;
  return rows > 0 ? static_cast<unsigned>(rows) : 25;
}

unsigned ScreenCols() {
  SMALL_RECT window{};
  const int cols = Window(window) ? window.Right - window.Left + 1 : 0;
  return cols > 0 ? static_cast<unsigned>(cols) : 80;
}

// The console shows UTF-16, and names are Unicode: the box line and every
// printable character can be shown.
bool ConsoleUtf8() { return true; }

void EndProgram(int status) {
  FlushConsole();
  RestoreMode();
  std::exit(status & 0xFF);
}

void RuntimeError(int number, Location where) {
  // Whatever fails from here on is not what is reported.
  FlushText();
  RestoreMode();
  char line[kRuntimeErrorLineSize];
  const std::size_t size = RuntimeErrorLine(number, where, line);
  WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), line, size);
  std::exit(number & 0xFF);
}

EndingHeld::EndingHeld() {
  // Once the program is ending, this step does not begin.
  while (InterlockedCompareExchange(&g_held, kHeld, kFree) != kFree) {
    Sleep(INFINITE);
  }
}

EndingHeld::~EndingHeld() { InterlockedExchange(&g_held, kFree); }
