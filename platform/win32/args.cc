// SPDX-License-Identifier: MIT
// The command line on Windows: the system keeps it in UTF-16, and the
// narrow argv the C run time makes of it has gone through the program's
// code page, where a character it lacks becomes a look-alike or "?" (a
// wildcard). The wide command line is split by the system's own rules
// (CommandLineToArgvW).
#include <windows.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/args.h"
#include "platform/win32/shared.h"

std::vector<std::string> ProgramArguments(int /*argc*/, char** /*argv*/) {
  int count = 0;
  wchar_t** wide = CommandLineToArgvW(GetCommandLineW(), &count);
  std::vector<std::string> args;
  if (wide == nullptr) return args;
  for (int i = 1; i < count; ++i) {
    args.push_back(NarrowName(wide[i]));
  }
  LocalFree(wide);
  return args;
}

bool AsksForHelp(std::string_view arg) { return arg == "/?"; }
