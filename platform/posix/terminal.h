// SPDX-License-Identifier: MIT
// The terminal the console is bound to, and its single-key mode: what the
// console's output, input and signal handlers share, and nobody else.
#ifndef ZAP_PLATFORM_POSIX_TERMINAL_H
#define ZAP_PLATFORM_POSIX_TERMINAL_H

#include <cstddef>

// What the console is bound to: the controlling terminal (its descriptor in
// g_terminal, both g_in and g_out), or else standard input and output.
extern int g_in;
extern int g_out;
extern int g_terminal;  // -1 without a controlling terminal

// Opens the controlling terminal and binds the console to it, if there is
// one; `markpastes` false keeps the bracketed-paste switch from being sent.
void BindTerminal(bool markpastes);

// Writes everything, whatever the descriptor is: 0, or the errno value of
// the write that failed (a terminal gone, a closed pipe). Safe in a signal
// handler.
int WriteAll(int fd, const char* data, std::size_t size);

// Whether `fd` is a terminal; a call a signal interrupts is made again.
bool IsTerminal(int fd);

// Single-key mode, as a guard: entered at the first key read, given back on
// every way out. Its state is plain data so that signal handlers can use
// it; every member is safe in a signal handler unless it says otherwise.
namespace keymode {

// Switches the terminal over (no echo, no line editing, no CR to NL, no
// flow control), keeping keys typed ahead. Not for a signal handler.
void Enter();

// Pasted text is marked by the terminal from here on, so that it can be
// told from typed keys and never answers. 0, or the errno value of the
// write that failed; the switch back is sent at the end either way.
int MarkPastes();

// While a key is awaited, with `nosignals`, Ctrl-C and Ctrl-Z arrive as
// keys.
void Reading(bool reading, bool nosignals);

// Gives the terminal back exactly as it was, its settings read back to
// make sure: 0, or the errno value of what could not be given back. In a
// signal handler (`insignal`), where the program may be ending because
// nobody reads the terminal any more, the last write never blocks.
int Leave(bool insignal = false);

// After a stop: back to single-key mode if it was on.
void Resume(bool wasactive);

bool Active();

}  // namespace keymode

#endif
