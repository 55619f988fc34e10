// SPDX-License-Identifier: MIT
#include "frame/parameters.h"

#include "frame/help.h"
#include "platform/console.h"

// Parsing fills a local result first, and the run's settings are assigned from it only once the
// command line proves usable.
Parameters ReadParameters(std::span<const std::string_view> args) {
  Parameters result;
  if (args.size() > MAXPARMS) {
    result.show_help = true;
    return result;
  }
  // Specs are stored from index 1, so two specs leave next at 3 and PARMCOUNT at 2.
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
          ++result.unknowns;
          break;
      }
      continue;
    }
    result.FILEPARMS[next] = arg;
    ++next;
  }
  result.PARMCOUNT = next - 1;
  result.show_help = result.PARMCOUNT == 0;
  return result;
}

void GETPARAMETERS(std::span<const std::string_view> args) {
  Parameters read = ReadParameters(args);
  // Runs before the help check, so "-x" alone gets its warning line first and then the help text.
  for (unsigned i = 0; i < read.unknowns; ++i) {
    WriteLine("Unknown parameter - ignored");
  }
  if (read.show_help) {
    HELP();
  }
  FILEPARMS = std::move(read.FILEPARMS);
  PARMCOUNT = read.PARMCOUNT;
  CONFIRM = read.CONFIRM;
  SILENT = read.SILENT;
}
