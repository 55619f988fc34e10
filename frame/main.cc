// SPDX-License-Identifier: MIT
// zapFiles: deletes the files that wildcard file specs match, asking first.
#include <string>
#include <string_view>
#include <vector>

#include "frame/parameters.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/search.h"
#include "run/pass.h"

int main(int argc, char** argv) {
  StartConsole();
  CHECKBREAK(false);
  MatchNamesAsUtf8(ConsoleUtf8());
  const std::vector<std::string> typed = ProgramArguments(argc, argv);
  const std::vector<std::string_view> args(typed.begin(), typed.end());
  GETPARAMETERS(args);
  DELETETHEFILES();
  EndProgram(0);
}
