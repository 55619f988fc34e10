// SPDX-License-Identifier: MIT
// The scripted console: the functions of platform/console.h over a string
// and a list of keys.
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "fake_internal.h"
#include "fake_platform.h"
#include "frame/parameters.h"
#include "platform/console.h"
#include "platform/errors.h"
#include "run/pass.h"

namespace fake {
namespace {

struct Console {
  std::string screen;
  std::deque<Step> script;
  unsigned keys_read = 0;
  unsigned rows = 25;
  unsigned cols = 80;
  bool utf8 = true;
};

Console& State() {
  static Console console;
  return console;
}

}  // namespace

void ResetConsole() { State() = Console{}; }

Step Key(int key) { return {key, nullptr}; }
Step Do(std::function<void()> act) { return {-1, std::move(act)}; }

void Script(std::vector<Step> steps) {
  State().script.assign(steps.begin(), steps.end());
}

unsigned KeysRead() { return State().keys_read; }
void SetRows(unsigned rows) { State().rows = rows; }
void SetCols(unsigned cols) { State().cols = cols; }
const std::string& Screen() { return State().screen; }

std::vector<std::string> Lines() {
  std::vector<std::string> lines;
  const std::string& screen = State().screen;
  std::size_t from = 0;
  for (std::size_t end = screen.find("\r\n"); end != std::string::npos;
       end = screen.find("\r\n", from)) {
    lines.push_back(screen.substr(from, end - from));
    from = end + 2;
  }
  if (from < screen.size()) lines.push_back(screen.substr(from));
  return lines;
}

Ended Run(std::vector<std::string_view> args) {
  try {
    GETPARAMETERS(args);
    DELETETHEFILES();
    EndProgram(0);
  } catch (const Ended& ended) {
    return ended;
  }
}

}  // namespace fake

void StartConsole() {}
void CHECKBREAK(bool /*on*/) {}
void WriteText(std::string_view text) { fake::State().screen.append(text); }
void WriteLine(std::string_view text) {
  fake::State().screen.append(text);
  fake::State().screen.append("\r\n");
}
void FlushConsole() {}

int READKEY() {
  auto& script = fake::State().script;
  while (!script.empty() && script.front().act) {
    const std::function<void()> act = std::move(script.front().act);
    script.pop_front();
    act();
  }
  ++fake::State().keys_read;
  if (script.empty()) return 27;
  const int key = script.front().key;
  script.pop_front();
  return key;
}

void EnterSingleKeyMode() {}
unsigned ScreenRows() { return fake::State().rows; }
unsigned ScreenCols() { return fake::State().cols; }
bool ConsoleUtf8() { return fake::State().utf8; }

EndingHeld::EndingHeld() = default;
EndingHeld::~EndingHeld() = default;

void EndProgram(int status) { throw fake::Ended{status & 0xFF, ""}; }

void RuntimeError(int number, Location where) {
  throw fake::Ended{number & 0xFF, RuntimeErrorLine(number, where)};
}
