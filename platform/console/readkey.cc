// SPDX-License-Identifier: MIT
// READKEY over the platform's whole keys, the same on every platform: a key
// with a character gives it; a key without one gives 0, and its code on the
// next call. Keys typed ahead of new text on the screen are dropped first.
#include "platform/console.h"
#include "platform/console/shared.h"
#include "platform/core/keys.h"

namespace {

int g_pending_code = -1;  // the code after a 0 given out

}  // namespace

int READKEY() {
  if (g_pending_code >= 0) {
    const int code = g_pending_code;
    g_pending_code = -1;
    return code;
  }
  StartKeyRead();
  // A key answers at most the question or pause line on the screen when it
  // was typed: never one nobody has seen yet.
  if (TextShownSinceAsked()) {
    DiscardTypeAhead();
  }
  const Keystroke key = ReadKeystroke();
  if (key == kContinuedKey) {
    g_pending_code = kKeyContinued;
  } else if (key.character == 0) {
    g_pending_code = key.code;
  }
  return key.character;
}
