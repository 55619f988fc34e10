// SPDX-License-Identifier: MIT
// zapFiles: deletes the files that wildcard file specs match, asking first.
#include <string_view>
#include <vector>

#include "frame/parameters.h"
#include "platform/console.h"
#include "platform/search.h"
#include "run/pass.h"

int main(int argc, char** argv) {
  StartConsole();
  CHECKBREAK(false);
  MatchNamesAsUtf8(ConsoleUtf8());
  const std::vector<std::string_view> args(argv + 1, argv + argc);
  GETPARAMETERS(args);
  DELETETHEFILES();
  EndProgram(0);
}
