// SPDX-License-Identifier: MIT
// The command line on POSIX: names are bytes, and so are the arguments.
#include "platform/args.h"

#include <string>
#include <string_view>
#include <vector>

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  if (argc < 1) return {};
  return {argv + 1, argv + argc};
}

bool AsksForHelp(std::string_view /*arg*/) { return false; }
