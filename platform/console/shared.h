// SPDX-License-Identifier: MIT
// What each platform's console gives the parts of the console that are the
// same on every platform (text.cc, readkey.cc), and nobody else.
#ifndef ZAP_PLATFORM_CONSOLE_SHARED_H
#define ZAP_PLATFORM_CONSOLE_SHARED_H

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

// What ReadKeystroke gives in place of a key when the program was stopped
// and then continued while it waited: no key is {0, 0}.
inline constexpr Keystroke kContinuedKey{0, 0};

// A key read, in two steps. StartKeyRead switches to single-key mode (and
// Ctrl-C to a key while break checking is off) and puts everything written
// on the screen; ReadKeystroke then waits for one whole key, unechoed, and
// returns it (kContinuedKey after a stop and continue, Esc when no key can
// be read any more), and ends the key read's mode.
void StartKeyRead();
Keystroke ReadKeystroke();

// Drops the keys typed before the text now on the screen got there, once
// the terminal has it all; keys from a pipe or a file are kept.
void DiscardTypeAhead();

// True when text went to the screen since the last call.
bool TextShownSinceAsked();

#endif
