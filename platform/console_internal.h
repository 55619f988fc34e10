// SPDX-License-Identifier: MIT
// What the console tells the other platform services, and nobody else.
#ifndef ZAP_PLATFORM_CONSOLE_INTERNAL_H
#define ZAP_PLATFORM_CONSOLE_INTERNAL_H

#include <cstdint>
#include <string_view>

// How many times text has gone to the screen so far. A write to a terminal
// can wait as long as the terminal is stopped, so a service that compares
// the count before and after a step knows whether the program may have
// waited in between.
std::uint64_t ConsoleWrites();

// Puts `text` on the screen (or wherever the console is bound), whole: 0,
// or the error number of the write that failed. Each platform's console has
// its own; FlushConsole calls it.
int PutOnScreen(std::string_view text);

// Puts the text collected so far on the screen, as FlushConsole does, but
// hands a failure back as its error number: for the ways out, which report
// a failure their own way.
int FlushText();

#endif
