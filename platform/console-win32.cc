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
#include "platform/keyevent.h"

namespace {

// What the console is bound to: the console itself (CONIN$ and CONOUT$)
// whatever the standard handles are, or without one the standard handles.
HANDLE gOut = INVALID_HANDLE_VALUE;
HANDLE gIn = INVALID_HANDLE_VALUE;
bool gConsoleOut = false;  // gOut is a console: UTF-16 through WriteConsoleW
bool gConsoleIn = false;   // gIn is a console: input records

std::string gText;      // written, not yet on the screen
std::deque<KEY> gKeys;  // keys read, not yet given out
int gPendingCode = -1;  // the code after a 0 given out
bool gBreakCheck = true;
std::uint64_t gWrites = 0;

// The input mode as it was, and whether it was changed; read by the control
// handler, which runs on a thread of its own.
DWORD gSavedMode = 0;
volatile LONG gModeChanged = 0;
volatile LONG gReading = 0;  // in a key read with break checking off

HANDLE OpenConsole(const wchar_t* name) {
  return CreateFileW(name, GENERIC_READ | GENERIC_WRITE,
                     FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                     0, nullptr);
}

bool IsConsole(HANDLE handle) {
  DWORD mode = 0;
  return handle != INVALID_HANDLE_VALUE && handle != nullptr &&
         GetConsoleMode(handle, &mode) != 0;
}

void RestoreMode() {
  if (InterlockedExchange(&gModeChanged, 0) != 0) {
    SetConsoleMode(gIn, gSavedMode);
  }
}

// Keys, unechoed and one at a time, as key records rather than the
// terminal sequences a console can be asked for; Ctrl-C is a key (processed
// input off) while a key is read with break checking off, and a break
// otherwise.
void SetKeyMode(bool reading) {
  if (!gConsoleIn) return;
  if (InterlockedCompareExchange(&gModeChanged, 1, 0) == 0 &&
      GetConsoleMode(gIn, &gSavedMode) == 0) {
    gModeChanged = 0;
    return;
  }
  DWORD mode = gSavedMode &
               ~static_cast<DWORD>(ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT |
                                   ENABLE_WINDOW_INPUT | ENABLE_MOUSE_INPUT |
                                   ENABLE_VIRTUAL_TERMINAL_INPUT);
  mode |= ENABLE_PROCESSED_INPUT;
  if (reading) mode &= ~static_cast<DWORD>(ENABLE_PROCESSED_INPUT);
  SetConsoleMode(gIn, mode);
}

// Ctrl-C and Ctrl-Break outside a key read end the program with status 255
// and write nothing. Ctrl-Break is a signal even with processed input off:
// during a key read with break checking off it becomes the key 3.
BOOL WINAPI OnControl(DWORD event) {
  if (event == CTRL_C_EVENT || event == CTRL_BREAK_EVENT) {
    if (gReading != 0) {
      INPUT_RECORD record{};
      record.EventType = KEY_EVENT;
      record.Event.KeyEvent.bKeyDown = TRUE;
      record.Event.KeyEvent.wRepeatCount = 1;
      record.Event.KeyEvent.wVirtualKeyCode = 'C';
      record.Event.KeyEvent.uChar.UnicodeChar = 3;
      record.Event.KeyEvent.dwControlKeyState = LEFT_CTRL_PRESSED;
      DWORD written = 0;
      WriteConsoleInputW(gIn, &record, 1, &written);
      return TRUE;
    }
    RestoreMode();
    ExitProcess(255);
  }
  // The window closing, logoff, shutdown: the system ends the program.
  RestoreMode();
  return FALSE;
}

void WriteBytes(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD done = 0;
    const DWORD chunk = size > 65536 ? 65536 : static_cast<DWORD>(size);
    if (WriteFile(handle, data, chunk, &done, nullptr) == 0 || done == 0) {
      return;
    }
    data += done;
    size -= done;
  }
}

// UTF-8 as UTF-16, so that names and the box line show right whatever the
// console's code page is. The text is whole lines and names made safe, so
// nothing is split inside a character.
void WriteUtf16(const std::string& text) {
  const int length = MultiByteToWideChar(
      CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring wide(static_cast<std::size_t>(length), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                      wide.data(), length);
  const wchar_t* at = wide.data();
  std::size_t left = wide.size();
  while (left > 0) {
    DWORD done = 0;
    const DWORD chunk = left > 8192 ? 8192 : static_cast<DWORD>(left);
    if (WriteConsoleW(gOut, at, chunk, &done, nullptr) == 0 || done == 0) {
      return;
    }
    at += done;
    left -= done;
  }
}

// The next key: keys already decoded first, then the console's records.
// When no key can be read any more, Esc.
KEY ReadWholeKey() {
  constexpr KEY kEndOfInput{27, 0};
  while (gKeys.empty()) {
    if (!gConsoleIn) {
      char byte = 0;
      DWORD got = 0;
      if (ReadFile(gIn, &byte, 1, &got, nullptr) == 0 || got == 0) {
        return kEndOfInput;
      }
      gKeys.push_back(KEY{static_cast<std::uint8_t>(byte), 0});
      break;
    }
    INPUT_RECORD records[64];
    DWORD got = 0;
    if (ReadConsoleInputW(gIn, records, 64, &got) == 0) {
      return kEndOfInput;
    }
    for (DWORD i = 0; i < got; ++i) {
      if (records[i].EventType != KEY_EVENT) continue;
      const KEY_EVENT_RECORD& record = records[i].Event.KeyEvent;
      const KEYEVENT event{record.bKeyDown != 0, record.wVirtualKeyCode,
                           record.wVirtualScanCode, record.uChar.UnicodeChar,
                           record.dwControlKeyState};
      if (const auto key = KEYFROMEVENT(event)) {
        for (WORD n = 0; n < record.wRepeatCount || n == 0; ++n) {
          gKeys.push_back(*key);
        }
      }
    }
  }
  const KEY key = gKeys.front();
  gKeys.pop_front();
  return key;
}

}  // namespace

void CONSOLESTART() {
  const HANDLE out = OpenConsole(L"CONOUT$");
  if (IsConsole(out)) {
    gOut = out;
    gConsoleOut = true;
  } else {
    if (out != INVALID_HANDLE_VALUE) CloseHandle(out);
    gOut = GetStdHandle(STD_OUTPUT_HANDLE);
  }
  const HANDLE in = OpenConsole(L"CONIN$");
  if (IsConsole(in)) {
    gIn = in;
    gConsoleIn = true;
  } else {
    if (in != INVALID_HANDLE_VALUE) CloseHandle(in);
    gIn = GetStdHandle(STD_INPUT_HANDLE);
  }
  gText.reserve(4096);
  SetConsoleCtrlHandler(OnControl, TRUE);
}

void CHECKBREAK(bool on) { gBreakCheck = on; }

void WRITETEXT(std::string_view text) { gText.append(text); }

void WRITELINE(std::string_view text) {
  gText.append(text);
  gText.append("\r\n");
}

void FLUSHCONSOLE() {
  if (gText.empty()) return;
  if (gConsoleOut) {
    WriteUtf16(gText);
  } else {
    WriteBytes(gOut, gText.data(), gText.size());
  }
  gText.clear();
  ++gWrites;
}

std::uint64_t CONSOLEWRITES() { return gWrites; }

int READKEY() {
  if (gPendingCode >= 0) {
    const int code = gPendingCode;
    gPendingCode = -1;
    return code;
  }
  // Ctrl-C is a key from before the question is on the screen: typed as
  // it appears, it must not end the run.
  const bool askey = !gBreakCheck;
  gReading = askey ? 1 : 0;
  SetKeyMode(askey);
  FLUSHCONSOLE();
  const KEY key = ReadWholeKey();
  gReading = 0;
  SetKeyMode(false);
  if (key.CHAR == 0) {
    gPendingCode = key.CODE;
  }
  return key.CHAR;
}

void SINGLEKEYMODE() { SetKeyMode(false); }

unsigned SCREENROWS() {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (gConsoleOut && GetConsoleScreenBufferInfo(gOut, &info) != 0) {
    const int rows = info.srWindow.Bottom - info.srWindow.Top + 1;
    if (rows > 0) return static_cast<unsigned>(rows);
  }
  return 25;
}

// The console shows UTF-16, and names are Unicode: the box line and every
// printable character can be shown.
bool CONSOLEUTF8() { return true; }

void ENDPROGRAM(int status) {
  FLUSHCONSOLE();
  RestoreMode();
  std::exit(status & 0xFF);
}

void RUNTIMEERROR(int number, LOCATION where) {
  FLUSHCONSOLE();
  RestoreMode();
  const std::string line = RUNTIMEERRORLINE(number, where);
  WriteBytes(GetStdHandle(STD_OUTPUT_HANDLE), line.data(), line.size());
  std::exit(number & 0xFF);
}
