// SPDX-License-Identifier: MIT
// The signals the console takes over, so that the terminal is given back on
// every way out: what its input and start-up need of them.
#ifndef ZAP_PLATFORM_POSIX_SIGNALS_H
#define ZAP_PLATFORM_POSIX_SIGNALS_H

#include <csignal>

// Takes over every signal that can be caught and would end or stop the
// program (crashes too, on a stack of their own); SIGPIPE is ignored, as
// the console reports a closed output itself.
void TakeOverSignals();

// Set when the program is continued after a stop; the key read clears it
// as it begins, so that a continue while it waits is reported.
extern volatile std::sig_atomic_t g_continued;

#endif
