// SPDX-License-Identifier: MIT
// The error numbers the program reports, and where a run-time error happened.
#ifndef ZAP_PLATFORM_CORE_ERRORS_H
#define ZAP_PLATFORM_CORE_ERRORS_H

#include <cstddef>
#include <string>

namespace doserror {
inline constexpr int kNotFound = 2, kPathNotFound = 3, kTooManyOpen = 4,
                     kRefused = 5, kNoMemory = 8, kReadOnlyFs = 150,
                     kDiskFault = 162;
}

// The error number for a system error value (errno). Pure.
int ErrorNumber(int systemerror);

// A fixed place in the program, shown as XXXX:XXXX in a run-time error line.
struct Location {
  unsigned segment;
  unsigned offset;
};
// The erase of a file (a close can't fail: see CloseFile).
inline constexpr Location kAtErase{1, 2};
inline constexpr Location kAtSearch{1, 3};    // reading a directory
inline constexpr Location kAtConsole{1, 4};   // putting text on the screen
inline constexpr Location kAtTerminal{1, 5};  // giving the terminal back
inline constexpr Location kAtMemory{1, 6};    // no memory left

// "Runtime error 005 at 0001:0002." followed by CR LF. Pure.
std::string RuntimeErrorLine(int number, Location where);

// The same line made in `line` without taking memory, for the way out when
// memory ran out, NUL-ended: its length.
inline constexpr std::size_t kRuntimeErrorLineSize = 64;
std::size_t RuntimeErrorLine(int number, Location where,
                             char (&line)[kRuntimeErrorLineSize]);

#endif
