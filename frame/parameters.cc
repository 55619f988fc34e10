// SPDX-License-Identifier: MIT
#include "frame/parameters.h"

#include "frame/help.h"
#include "platform/console.h"

PARAMETERS READPARAMETERS(std::span<const std::string_view> args) {
  PARAMETERS result;
  if (args.size() > MAXPARMS) {
    result.HELP = true;
    return result;
  }
  unsigned next = 1;
  for (const std::string_view arg : args) {
    if (!arg.empty() && arg.front() == '-') {
      if (arg.size() < 2) {
        continue;
      }
      switch (arg[1]) {
        case 's':
        case 'S':
          result.SILENT = true;
          break;
        case 'd':
        case 'D':
          result.CONFIRM = false;
          break;
        default:
          ++result.UNKNOWNS;
          break;
      }
      continue;
    }
    result.FILEPARMS[next] = arg;
    ++next;
  }
  result.PARMCOUNT = next - 1;
  result.HELP = result.PARMCOUNT == 0;
  return result;
}

void GETPARAMETERS(std::span<const std::string_view> args) {
  PARAMETERS read = READPARAMETERS(args);
  for (unsigned i = 0; i < read.UNKNOWNS; ++i) {
    WRITELINE("Unknown parameter - ignored");
  }
  if (read.HELP) {
    HELP();
  }
  FILEPARMS = std::move(read.FILEPARMS);
  PARMCOUNT = read.PARMCOUNT;
  CONFIRM = read.CONFIRM;
  SILENT = read.SILENT;
}
