// SPDX-License-Identifier: MIT
// Memory that can't be had, for the consoles' start-up.
#ifndef ZAP_PLATFORM_CONSOLE_MEMORY_H
#define ZAP_PLATFORM_CONSOLE_MEMORY_H

// From here on, an allocation that can't be had takes the run-time error
// exit (not enough memory, 8) instead of throwing: nothing half done is
// left behind by an abort, and no exception crosses the platform's
// boundary.
void TakeOverNoMemory();

#endif
