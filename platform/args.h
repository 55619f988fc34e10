// SPDX-License-Identifier: MIT
// The program's command line.
#ifndef ZAP_PLATFORM_ARGS_H
#define ZAP_PLATFORM_ARGS_H

#include <string>
#include <string_view>
#include <vector>

// The arguments after the program's name, exactly as typed, in the bytes
// the rest of the program uses for names: on POSIX `argv` as it is; on
// Windows the command line as the system keeps it, in UTF-16, converted
// once to UTF-8 (lone surrogates kept, see platform/core/utf16.h), never
// through a code page that could turn a character into another one or into "?".
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Whether `arg`, given alone, is how a user of this system asks a program
// for its help text: "/?" on Windows. Never on POSIX, where "/?" is a file
// spec like any other.
bool AsksForHelp(std::string_view arg);

#endif
