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
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "run/pass.h"

namespace fake {
namespace {

struct Console {
  std::string screen;
  std::deque<Step> script;
  unsigned keys_read = 0;
  std::string ahead;                 // typed ahead, not yet read
  std::size_t shown = 0;             // screen size at the last key read
  std::vector<std::string> dropped;  // what key reads dropped
  bool terminal = true;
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
Step Do(std::function<void()> act) { return {-1, std::move(act), {}}; }
Step Ahead(std::string keys) { return {-1, nullptr, std::move(keys)}; }

void Script(std::vector<Step> steps) {
  State().script.assign(steps.begin(), steps.end());
}

unsigned KeysRead() { return State().keys_read; }
const std::vector<std::string>& Dropped() { return State().dropped; }
void SetTerminal(bool on) { State().terminal = on; }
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
  fake::Console& console = fake::State();
  auto& script = console.script;
  while (!script.empty() && script.front().key < 0) {
    fake::Step step = std::move(script.front());
    script.pop_front();
    if (step.act) step.act();
    console.ahead += step.ahead;
  }
  ++console.keys_read;
  // New text on the screen: what was typed before it answers nothing.
  if (console.screen.size() != console.shown) {
    console.shown = console.screen.size();
    if (console.terminal && !console.ahead.empty()) {
      console.dropped.push_back(console.ahead);
      console.ahead.clear();
    }
  }
  if (!console.ahead.empty()) {
    const int key = static_cast<unsigned char>(console.ahead.front());
    console.ahead.erase(0, 1);
    return key;
  }
  if (script.empty()) return 27;
  const int key = script.front().key;
  script.pop_front();
  return key;
}

void EnterSingleKeyMode() {}
unsigned ScreenRows() { return fake::State().rows; }
unsigned ScreenCols() { return fake::State().cols; }
bool ConsoleUtf8() { return fake::State().utf8; }
const Charset& ConsoleCharset() {
  return fake::State().utf8 ? Utf8Charset() : AsciiCharset();
}

EndingHeld::EndingHeld() = default;
EndingHeld::~EndingHeld() = default;

void EndProgram(int status) { throw fake::Ended{status & 0xFF, ""}; }

void RuntimeError(int number, Location where) {
  throw fake::Ended{number & 0xFF, RuntimeErrorLine(number, where)};
}
