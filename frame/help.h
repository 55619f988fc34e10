// SPDX-License-Identifier: MIT
// The help text.
#ifndef ZAP_FRAME_HELP_H
#define ZAP_FRAME_HELP_H

#include <array>
#include <string_view>

// The lines of the help text, each written with a line end.
inline constexpr std::array<std::string_view, 7> kHelpText = {
    "zapFiles v1.0 - delete all files specified.",
    "usage: zapFiles [-d] [-s] filespec1 [filespec2 ... filespecN]",
    "   -d = dangerous mode (no confirm)",
    "   -s = silent mode (no report as files are deleted)",
    "        defaults : confirm and not silent",
    "",
    "Revision level = 0, Release date = 12/18/91.",
};

// Writes the help text and ends the program with status 1.
[[noreturn]] void HELP();

#endif
