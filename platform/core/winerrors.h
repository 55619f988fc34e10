// SPDX-License-Identifier: MIT
// Windows error values as the program's error numbers.
#ifndef ZAP_PLATFORM_CORE_WINERRORS_H
#define ZAP_PLATFORM_CORE_WINERRORS_H

// The error number for a Windows system error value (GetLastError): the
// DOS numbers Windows still uses for not found (2), path not found (3), too
// many open files (4), refused (5) and not enough memory (8); 150 plus the
// fault's number for the disk faults (write-protected 150, drive not ready 152,
// ... general failure 162); 162 for whatever else went wrong. Pure.
int Win32ErrorNumber(unsigned long systemerror);

#endif
