// SPDX-License-Identifier: MIT
// READKEY over the platform's whole keys, the same on every platform: a key
// with a character gives it; a key without one gives 0, and its code on the
// next call. A key answers only a question a person could have read:
// whatever waits to be read is dropped just before the question is
// written, and the keys that come after it are judged by a person's pace
// (platform/core/keypace.h).
#include <cstdint>

#include "platform/console.h"
#include "platform/console/shared.h"
#include "platform/core/keypace.h"
#include "platform/core/keys.h"

namespace {

int g_pending_code = -1;  // the code after a 0 given out
KeyClock g_clock;         // when the line now asking was written, the last key

// Puts what was written since the last key read on the screen. A new
// question or pause line is in it: the keys waiting now were typed before
// anybody could see it, so they go first, and its reading time starts.
// Dropping them before the line is written, never after, keeps a key
// typed once the line is out from being lost because the program was
// slow to get there.
void ShowNewLine() {
  if (!TextWaiting()) return;
  DiscardTypeAhead();
  g_clock.Shown(ConsoleClockMs());
  FlushConsole();
}

}  // namespace

int READKEY(KeyUse use) {
  if (g_pending_code >= 0) {
    const int code = g_pending_code;
    g_pending_code = -1;
    return code;
  }
  StartKeyRead();
  ShowNewLine();
  TimedKey read = ReadKeystroke();
  while (read.typed && use == KeyUse::kAnswer &&
         g_clock.AtQuestion(read.at) != KeyPace::kAnswers) {
    read = ReadKeystroke();
  }
  if (read.typed && use == KeyUse::kPage) g_clock.AtPause(read.at);
  EndKeyRead();
  if (read.key == kContinuedKey) {
    g_pending_code = kKeyContinued;
  } else if (read.key.character == 0) {
    g_pending_code = read.key.code;
  }
  return read.key.character;
}
