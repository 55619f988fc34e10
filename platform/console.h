// SPDX-License-Identifier: MIT
// The console: text output, single keys, the screen's height, and the ways
// the program ends.
//
// The console is the controlling terminal whatever standard input and output
// are; without one, text goes to standard output and keys come from standard
// input. Text is collected and reaches the screen before every key read and
// every end of the program, and whenever FlushConsole is called.
#ifndef ZAP_PLATFORM_CONSOLE_H
#define ZAP_PLATFORM_CONSOLE_H

#include <string_view>

#include "platform/core/errors.h"

class Charset;

// Binds the console and takes over every signal that can be caught and
// would end or stop the program (crashes too, on a stack of their own), so
// that the terminal is given back as it was on every way out; the signal
// then ends the program as it would have otherwise (SIGINT: status 255).
// A signal ignored when the program starts stays ignored, crashes excepted.
// From here on, memory that can't be had takes the run-time error exit
// (not enough memory, 8) instead of aborting the program.
void StartConsole();

// With `on` false, Ctrl-C and Ctrl-Z typed while a key is awaited arrive as
// keys (3 and 26) instead of signals. Outside a key read a SIGINT always ends
// the program with status 255, writing nothing.
void CHECKBREAK(bool on);

// Text output, never cut. It is collected, so writing never fails; putting
// it on the screen can.
void WriteText(std::string_view text);
// Text and a line end (CR LF).
void WriteLine(std::string_view text = {});
// Puts everything written so far on the screen. When that fails (the
// terminal is gone, say), nothing more may happen that the screen would
// not show: the run-time error exit is taken with the failure's number.
void FlushConsole();

// Holds back every signal that would end the program (Ctrl-C and a SIGINT
// included, crashes never) from its making to its end, and lets one that
// came meanwhile end the program then: a step that must not be cut in two,
// such as a file's report line and its erase, is done whole, so that the
// screen never claims what did not happen. One at a time.
class EndingHeld {
 public:
  EndingHeld();
  ~EndingHeld();
  EndingHeld(const EndingHeld&) = delete;
  EndingHeld& operator=(const EndingHeld&) = delete;
};

// What a key is read for: an answer to a question, or going on from a pause
// in a listing, which asks nothing.
enum class KeyUse { kAnswer, kPage };

// Waits for one key, unechoed, and returns its character; a key with no
// character gives 0 and its code on the next call. Enter is 13, Esc 27. When
// no key can be read any more (end of input, terminal gone) it answers 27.
// The first call switches the terminal to single-key mode for the rest of the
// run.
//
// A key answers only what a person could have read. The text written since
// the last key read is put on the screen here, and every key waiting just
// before it is written is dropped: keys typed ahead of a question or pause
// line answer nothing. At a question (kAnswer) a key then counts only once
// the question has been on the screen for a reading time and when it comes
// a while after the key before it, so that of a burst of keys, a paste the
// terminal does not mark or a held key only the first can answer
// (platform/core/keypace.h); the others are dropped. At a pause (kPage)
// every key after the pause line counts, so a held key pages on. Keys that
// come from a pipe or a file, without a terminal, are all kept, at once.
int READKEY(KeyUse use = KeyUse::kAnswer);

// The code READKEY gives after a 0 when the program was stopped and then
// continued while it waited for a key (or while what it had written before
// was on its way to the terminal): the screen may have lost that text, so
// the caller writes it again and reads on. No key has this code.
inline constexpr int kKeyContinued = 0x100;

// Switches the terminal to single-key mode now, so that keys typed from here
// on are neither echoed nor held for a line. READKEY does this itself at its
// first call; calling it earlier keeps keys typed ahead of a question off
// the screen.
void EnterSingleKeyMode();

// The terminal's rows now; 25 when unknown.
unsigned ScreenRows();
// The terminal's columns now; 80 when unknown.
unsigned ScreenCols();

// True when the locale's character set is UTF-8.
bool ConsoleUtf8();

// The character set names are shown in: the locale's (LC_CTYPE), read once.
const Charset& ConsoleCharset();

// Flushes the console, gives the terminal back and ends with `status`.
// On POSIX, when the terminal can't be given back as it was (checked by
// reading its settings back), the run-time error exit is taken instead; the
// Windows console's modes are set back without such a check.
[[noreturn]] void EndProgram(int status);

// The run-time error exit: console flushed, terminal given back, the line
// "Runtime error NNN at XXXX:XXXX." on standard output, status = number.
// A failure on the way (the console or the terminal gone) changes neither
// the line nor the status.
[[noreturn]] void RuntimeError(int number, Location where);

#endif
