// SPDX-License-Identifier: MIT
// The console's text on its way to the screen, the same on every platform:
// collected as it is written, and put on the screen in one piece by the
// platform's own PutOnScreen.
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console_internal.h"

namespace {

std::string g_text;    // written, not yet on the screen
bool g_shown = false;  // text went to the screen since TextShownSinceAsked

}  // namespace

void WriteText(std::string_view text) {
  if (g_text.capacity() == 0) g_text.reserve(4096);
  g_text.append(text);
}

void WriteLine(std::string_view text) {
  g_text.append(text);
  g_text.append("\r\n");
}

void FlushConsole() {
  if (g_text.empty()) return;
  PutOnScreen(g_text);
  g_text.clear();
  g_shown = true;
}

bool TextShownSinceAsked() {
  const bool shown = g_shown;
  g_shown = false;
  return shown;
}
