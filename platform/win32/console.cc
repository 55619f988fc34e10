// SPDX-License-Identifier: MIT
// The console on Windows: text as UTF-16 through WriteConsoleW, keys from
// the console's input records, Ctrl-C through a console control handler.
#include "platform/console.h"

#include <windows.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "platform/console/memory.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"
#include "platform/core/keyevent.h"
#include "platform/core/winerrors.h"
#include "platform/win32/shared.h"

namespace {

// What the console is bound to: the console itself (CONIN$ and CONOUT$)
// whatever the standard handles are, or without one the standard handles.
HANDLE g_out = INVALID_HANDLE_VALUE;
HANDLE g_in = INVALID_HANDLE_VALUE;
bool g_console_out = false;  // g_out is a console: UTF-16 through WriteConsoleW
bool g_console_in = false;   // g_in is a console: input records

KeyBurst g_burst;  // the keys of the console input now arriving
bool g_break_check = true;
bool g_sequences = false;  // virtual-terminal input: keys as terminal bytes
bool g_markers = false;    // bracketed paste switched on around key reads
bool g_marking = false;    // switched on now

// A burst of keys has ended when no more input came for this long: a paste
// or typed-ahead keys come in one go, and keys typed by hand are further
// apart.
constexpr DWORD kBurstGapMs = 50;

// The switches of bracketed paste, written around every key read where the
// console takes terminal sequences.
constexpr std::wstring_view kPasteOn = L"\x1b[?2004h";
constexpr std::wstring_view kPasteOff = L"\x1b[?2004l";

// The input mode as it was, and whether it was changed; read by the control
// handler, which runs on a thread of its own.
DWORD g_saved_mode = 0;
volatile LONG g_mode_changed = 0;
DWORD g_saved_out_mode = 0;
volatile LONG g_out_mode_changed = 0;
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
  if (InterlockedExchange(&g_out_mode_changed, 0) != 0) {
    SetConsoleMode(g_out, g_saved_out_mode);
  }
}

// True when the console acts on the terminal sequences written to it
// rather than showing them as text (as a console that accepts the mode
// but does not know the sequence would): tried on a screen buffer of its
// own, which is never shown, by whether the cursor moved.
bool TakesSequences() {
  const HANDLE probe = CreateConsoleScreenBuffer(
      GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
      CONSOLE_TEXTMODE_BUFFER, nullptr);
  if (probe == INVALID_HANDLE_VALUE) return false;
  bool takes = false;
  DWORD mode = 0;
  CONSOLE_SCREEN_BUFFER_INFO before{};
  CONSOLE_SCREEN_BUFFER_INFO after{};
  if (GetConsoleMode(probe, &mode) != 0 &&
      SetConsoleMode(probe, mode | ENABLE_PROCESSED_OUTPUT |
                                ENABLE_VIRTUAL_TERMINAL_PROCESSING) != 0 &&
      GetConsoleScreenBufferInfo(probe, &before) != 0) {
    DWORD done = 0;
    WriteConsoleW(probe, kPasteOff.data(), static_cast<DWORD>(kPasteOff.size()),
                  &done, nullptr);
    takes = GetConsoleScreenBufferInfo(probe, &after) != 0 &&
            after.dwCursorPosition.X == before.dwCursorPosition.X &&
            after.dwCursorPosition.Y == before.dwCursorPosition.Y;
  }
  CloseHandle(probe);
  return takes;
}

// Where the console takes terminal sequences both ways (Windows 10 and
// later), keys are read as the bytes a terminal sends and pastes are
// bracketed; elsewhere SetConsoleMode refuses the modes, and bursts alone
// tell pasted text from keys. Decided at the first key read.
void ChooseSequences() {
  static bool chosen = false;
  if (chosen || !g_console_in || !g_console_out) return;
  chosen = true;
  DWORD in_mode = 0;
  DWORD out_mode = 0;
  if (!TakesSequences() || GetConsoleMode(g_in, &in_mode) == 0 ||
      GetConsoleMode(g_out, &out_mode) == 0 ||
      SetConsoleMode(g_in, in_mode | ENABLE_VIRTUAL_TERMINAL_INPUT) == 0) {
    return;
  }
  SetConsoleMode(g_in, in_mode);
  if ((out_mode & ENABLE_VIRTUAL_TERMINAL_PROCESSING) == 0) {
    g_saved_out_mode = out_mode;
    InterlockedExchange(&g_out_mode_changed, 1);
    if (SetConsoleMode(g_out, out_mode | ENABLE_VIRTUAL_TERMINAL_PROCESSING) ==
        0) {
      InterlockedExchange(&g_out_mode_changed, 0);
      return;
    }
  }
  g_sequences = true;
  g_markers = true;
  g_burst.SetSequences(true);
}

// Keys, unechoed and one at a time, as key records, or as terminal
// sequences where ChooseSequences chose them; Ctrl-C is a key (processed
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
  if (g_sequences) mode |= ENABLE_VIRTUAL_TERMINAL_INPUT;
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
  const std::wstring wide = WideName(text);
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

void WriteWide(std::wstring_view text) {
  DWORD done = 0;
  WriteConsoleW(g_out, text.data(), static_cast<DWORD>(text.size()), &done,
                nullptr);
}

// Reads the console's records into the burst; false when it can't be read.
bool ReadRecords() {
  INPUT_RECORD records[64];
  DWORD got = 0;
  if (ReadConsoleInputW(g_in, records, 64, &got) == 0) return false;
  for (DWORD i = 0; i < got; ++i) {
    if (records[i].EventType != KEY_EVENT) continue;
    const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
    g_burst.Add(KeyEvent{record.bKeyDown != 0, record.wVirtualKeyCode,
                         record.wVirtualScanCode, record.uChar.UnicodeChar,
                         record.dwControlKeyState},
                record.wRepeatCount);
  }
  return true;
}

// How long a pasted text may go without input before it counts as ended:
// a console that lost its end marker must not leave every key after it
// swallowed.
constexpr DWORD kPasteEndWaitMs = 1000;

// A steady clock in milliseconds.
std::int64_t Milliseconds() {
  return static_cast<std::int64_t>(GetTickCount64());
}

// The next key: from the console, the one key of a burst that makes only
// one; without a console, the next byte. When no key can be read any more,
// Esc.
TimedKey ReadWholeKey() {
  const TimedKey end{{27, 0}, 0, false};
  if (!g_console_in) {
    char byte = 0;
    DWORD got = 0;
    if (ReadFile(g_in, &byte, 1, &got, nullptr) == 0 || got == 0) {
      return end;
    }
    // A NUL byte is Ctrl+@, as the terminal's decoder takes it: no key is
    // {0, 0}.
    const Keystroke key = byte == 0
                              ? Keystroke{0, keycode::kCtrl2}
                              : Keystroke{static_cast<std::uint8_t>(byte), 0};
    return {key, 0, false};
  }
  for (;;) {
    if (g_burst.InPaste() &&
        WaitForSingleObject(g_in, kPasteEndWaitMs) == WAIT_TIMEOUT) {
      g_burst.EndPaste();
    }
    if (!ReadRecords()) return end;
    while (WaitForSingleObject(g_in, kBurstGapMs) == WAIT_OBJECT_0) {
      if (!ReadRecords()) return end;
    }
    if (const auto key = g_burst.End()) return {*key, Milliseconds(), true};
  }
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
  ChooseSequences();
  g_reading = askey ? 1 : 0;
  SetKeyMode(askey);
}

// A console may not have turned what was typed into input records until
// it is asked for input (Wine's reads its terminal only then): a look at
// the input, which waits for nothing, has it do so before the discard.
void DiscardTypeAhead() {
  if (!g_console_in) return;
  WaitForSingleObject(g_in, 0);
  FlushConsoleInputBuffer(g_in);
  g_burst.Clear();
}

TimedKey ReadKeystroke() {
  // Once the question is out, pastes are marked until the key is read.
  if (g_markers && !g_marking) {
    WriteWide(kPasteOn);
    g_marking = true;
  }
  return ReadWholeKey();
}

void EndKeyRead() {
  if (g_marking) {
    WriteWide(kPasteOff);
    g_marking = false;
  }
  g_reading = 0;
  SetKeyMode(false);
}

std::int64_t ConsoleClockMs() { return Milliseconds(); }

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

// The console's modes are set back without reading them back.
int GiveTerminalBack() {
  RestoreMode();
  return 0;
}

void WriteErrorLine(const char* line, std::size_t size) {
  WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), line, size);
}

EndingHeld::EndingHeld() {
  // Once the program is ending, this step does not begin.
  while (InterlockedCompareExchange(&g_held, kHeld, kFree) != kFree) {
    Sleep(INFINITE);
  }
}

EndingHeld::~EndingHeld() { InterlockedExchange(&g_held, kFree); }
