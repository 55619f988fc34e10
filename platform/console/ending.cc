// SPDX-License-Identifier: MIT
// The ways the program ends, the same on every platform: the screen first,
// then the terminal given back, then the status; and a failure to put text
// on the screen, which is one of them.
#include <cstddef>
#include <cstdlib>

#include "platform/console.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"

void FlushConsole() {
  if (const int error = FlushText(); error != 0) {
    RuntimeError(error, kAtConsole);
  }
}

void EndProgram(int status) {
  FlushConsole();
  if (const int error = GiveTerminalBack(); error != 0) {
    RuntimeError(error, kAtTerminal);
  }
  std::exit(status & 0xFF);
}

void RuntimeError(int number, Location where) {
  // Whatever fails from here on is not what is reported.
  FlushText();
  GiveTerminalBack();
  char line[kRuntimeErrorLineSize];
  const std::size_t size = RuntimeErrorLine(number, where, line);
  WriteErrorLine(line, size);
  std::exit(number & 0xFF);
}
