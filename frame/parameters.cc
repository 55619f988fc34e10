// SPDX-License-Identifier: MIT
#include "frame/parameters.h"

#include "frame/help.h"
#include "platform/args.h"
#include "platform/console.h"

namespace {

// A switch is "-" and switch letters only ("d", "s", either case), so that
// a word like -dry-run or a name like -d.bak is never taken for -d.
bool IsSwitch(std::string_view arg) {
  return arg.size() >= 2 &&
         arg.substr(1).find_first_not_of("dDsS") == std::string_view::npos;
}

}  // namespace

Parameters ReadParameters(std::span<const std::string_view> args) {
  Parameters result;
  if (args.size() > MAXPARMS) {
    result.show_help = true;
    return result;
  }
  unsigned next = 1;
  for (const std::string_view arg : args) {
    if (!arg.empty() && arg.front() == '-') {
      if (arg.size() < 2) {
        continue;
      }
      if (!IsSwitch(arg)) {
        ++result.unknowns;
        continue;
      }
      switch (arg[1]) {
        case 's':
        case 'S':
          result.SILENT = true;
          break;
        default:  // "d" or "D"
          result.CONFIRM = false;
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
  if (args.size() == 1 && AsksForHelp(args.front())) {
    HELP();
  }
  Parameters read = ReadParameters(args);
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
