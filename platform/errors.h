// SPDX-License-Identifier: MIT
// The error numbers the program reports, and where a run-time error happened.
#ifndef ZAP_PLATFORM_ERRORS_H
#define ZAP_PLATFORM_ERRORS_H

#include <string>

namespace doserror {
inline constexpr int NOTFOUND = 2, PATHNOTFOUND = 3, TOOMANYOPEN = 4,
                     REFUSED = 5, READONLYFS = 150, DISKFAULT = 162;
}

// The error number for a system error value (errno). Pure.
int ERRORNUMBER(int systemerror);

// A fixed place in the program, shown as XXXX:XXXX in a run-time error line.
struct LOCATION {
  unsigned SEGMENT;
  unsigned OFFSET;
};
inline constexpr LOCATION ATCLOSE{1, 1};
inline constexpr LOCATION ATERASE{1, 2};

// "Runtime error 005 at 0001:0002." followed by CR LF. Pure.
std::string RUNTIMEERRORLINE(int number, LOCATION where);

#endif
