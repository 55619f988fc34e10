// SPDX-License-Identifier: MIT
// The scripted console: the functions of platform/console.h over a string
// and a list of keys.
#include <algorithm>
#include <cstdint>
#include <deque>
#include <string>
#include <utility>

#include "fake_internal.h"
#include "fake_platform.h"
#include "frame/parameters.h"
#include "platform/args.h"
#include "platform/console.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"
#include "platform/core/keypace.h"
#include "platform/core/text.h"
#include "run/pass.h"

namespace fake {
namespace {

struct Console {
  std::string screen;
  std::deque<Step> script;
  unsigned keys_read = 0;
  std::string ahead;                 // typed ahead, not yet read
  std::size_t shown = 0;             // screen size when last put on screen
  std::int64_t now = 0;              // the clock, in milliseconds
  std::int64_t line_at = 0;          // when a line asking for a key came
  std::int64_t key_at = 0;           // when the last key was pressed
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

// The clock goes on across runs, as READKEY's own record of the last key
// and line does: a fresh run starts well after the last one.
void ResetConsole() {
  const std::int64_t now = State().now;
  State() = Console{};
  State().now = State().line_at = State().key_at = now + 100000;
}

Step Key(int key) { return {key, nullptr, {}, -1}; }
Step KeyAfter(int key, int ms) { return {key, nullptr, {}, ms}; }
Step Do(std::function<void()> act) { return {-1, std::move(act), {}, -1}; }
Step Ahead(std::string keys) { return {-1, nullptr, std::move(keys), -1}; }

void Script(std::vector<Step> steps) {
  State().script.assign(steps.begin(), steps.end());
}

unsigned KeysRead() { return State().keys_read; }
const std::vector<std::string>& Dropped() { return State().dropped; }
void SetTerminal(bool on) { State().terminal = on; }
std::int64_t Now() { return State().now; }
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
  // Text after the last CR LF is a line too, but no empty one is added: "a\r\nb" gives a and b,
  // "a\r\n" just a.
  if (from < screen.size()) lines.push_back(screen.substr(from));
  return lines;
}

Ended Run(std::vector<std::string_view> args) {
  try {
    GETPARAMETERS(args);
    DELETETHEFILES();
    // A main body that returns normally ends by the same throw, so the catch below sees both kinds
    // of ending.
    EndProgram(0);
  } catch (const Ended& ended) {
    return ended;
  }
}

}  // namespace fake

// The command line is read as on POSIX: no parameter asks for help alone.
bool AsksForHelp(std::string_view /*arg*/) { return false; }
void StartConsole() {}
void CHECKBREAK(bool /*on*/) {}
void WriteText(std::string_view text) { fake::State().screen.append(text); }
void WriteLine(std::string_view text) {
  fake::State().screen.append(text);
  fake::State().screen.append("\r\n");
}
void FlushConsole() { FlushText(); }

// READKEY is the console's own (platform/console/readkey.cc), over these.

bool TextWaiting() {
  return fake::State().screen.size() != fake::State().shown;
}

int FlushText() {
  fake::State().shown = fake::State().screen.size();
  return 0;
}

std::int64_t ConsoleClockMs() { return fake::State().now; }

void StartKeyRead() {}
void EndKeyRead() {}

namespace {

// Does the script's steps up to its next key: what happens, and what is
// typed, while the program is busy.
void TakeBusySteps() {
  fake::Console& console = fake::State();
  auto& script = console.script;
  while (!script.empty() && script.front().key < 0) {
    fake::Step step = std::move(script.front());
    script.pop_front();
    if (step.act) step.act();
    console.ahead += step.ahead;
  }
}

}  // namespace

// Whatever was typed ahead goes, at a terminal: the line asking for the
// next key is about to be shown.
void DiscardTypeAhead() {
  TakeBusySteps();
  fake::Console& console = fake::State();
  console.line_at = console.now;
  if (console.terminal && !console.ahead.empty()) {
    console.dropped.push_back(console.ahead);
    console.ahead.clear();
  }
}

TimedKey ReadKeystroke() {
  TakeBusySteps();
  fake::Console& console = fake::State();
  auto& script = console.script;
  ++console.keys_read;
  if (!console.ahead.empty()) {
    const auto key = static_cast<std::uint8_t>(console.ahead.front());
    console.ahead.erase(0, 1);
    return {{key, 0}, console.now, console.terminal};
  }
  if (script.empty()) return {{27, 0}, console.now, false};
  const fake::Step step = script.front();
  script.pop_front();
  if (step.after_ms >= 0) {
    console.now = std::max(console.now, console.key_at + step.after_ms);
  } else {
    console.now = std::max({console.now + 1, console.line_at + kReadingTimeMs,
                            console.key_at + kKeyGapMs});
  }
  console.key_at = console.now;
  if (step.key != 0) {
    return {{static_cast<std::uint8_t>(step.key), 0},
            console.now,
            console.terminal};
  }
  // A key without a character: its code is the script's next key.
  int code = 0;
  if (!script.empty()) {
    code = script.front().key;
    script.pop_front();
  }
  if (code == kKeyContinued) return {kContinuedKey, console.now, false};
  return {{0, static_cast<std::uint8_t>(code)}, console.now, console.terminal};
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

// The low byte is kept, as for a process status: 256 becomes 0, -1 becomes 255.
void EndProgram(int status) { throw fake::Ended{status & 0xFF, ""}; }

void RuntimeError(int number, Location where) {
  throw fake::Ended{number & 0xFF, RuntimeErrorLine(number, where)};
}
