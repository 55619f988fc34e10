// SPDX-License-Identifier: MIT
// What each platform's console gives the parts of the console that are the
// same on every platform (text.cc, readkey.cc, ending.cc), and nobody else.
#ifndef ZAP_PLATFORM_CONSOLE_SHARED_H
#define ZAP_PLATFORM_CONSOLE_SHARED_H

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/core/keys.h"

// Puts `text` on the screen (or wherever the console is bound), whole: 0,
// or the error number of the write that failed. Each platform's console has
// its own; FlushConsole calls it.
int PutOnScreen(std::string_view text);

// Puts the text collected so far on the screen, as FlushConsole does, but
// hands a failure back as its error number: for the ways out, which report
// a failure their own way.
int FlushText();

// True when text was written that is not on the screen yet.
bool TextWaiting();

// What ReadKeystroke gives in place of a key when the program was stopped
// and then continued while it waited: no key is {0, 0}.
inline constexpr Keystroke kContinuedKey{0, 0};

// A key as ReadKeystroke gives it: when it was read (ConsoleClockMs), and
// whether it came from a person at a terminal, whose pace is judged. Keys
// from a pipe or a file, a continue and the end of the input are not.
struct TimedKey {
  Keystroke key;
  std::int64_t at = 0;
  bool typed = false;
};

// A key read, in three steps. StartKeyRead switches to single-key mode (and
// Ctrl-C to a key while break checking is off); ReadKeystroke then waits
// for one whole key, unechoed, and returns it (kContinuedKey after a stop
// and continue, Esc when no key can be read any more), as often as the
// caller asks; EndKeyRead ends the key read's mode.
void StartKeyRead();
TimedKey ReadKeystroke();
void EndKeyRead();

// Drops every key waiting to be read, in the terminal's queue and in the
// console's own: called just before a question or pause line is written.
// Keys from a pipe or a file are kept.
void DiscardTypeAhead();

// A steady clock, in milliseconds from some fixed start.
std::int64_t ConsoleClockMs();

// Gives the terminal back as it was when the program started: 0, or the
// error number of what could not be given back. For the ways out.
int GiveTerminalBack();

// Writes the run-time error line to standard output, as well as it can.
void WriteErrorLine(const char* line, std::size_t size);

#endif
