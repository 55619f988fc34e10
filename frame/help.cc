// SPDX-License-Identifier: MIT
#include "frame/help.h"

#include "platform/console.h"

// Writes the help lines in order, then exits with status 1.
void HELP() {
  for (const std::string_view line : kHelpText) {
    WriteLine(line);
  }
  EndProgram(1);
}
