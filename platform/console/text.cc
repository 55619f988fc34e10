// SPDX-License-Identifier: MIT
// The console's text on its way to the screen, the same on every platform:
// collected as it is written, and put on the screen in one piece by the
// platform's own PutOnScreen.
#include <string>
#include <string_view>

#include "platform/console.h"
#include "platform/console/shared.h"

namespace {

std::string g_text;  // written, not yet on the screen

// Room for a few lines is kept from the first write on (clearing keeps
// it), so that a line as short as a file's report needs no memory on its
// way to the screen: running out of memory can't cut it in two.
void Reserve() {
  if (g_text.capacity() < 4096) g_text.reserve(4096);
}

}  // namespace

void WriteText(std::string_view text) {
  Reserve();
  g_text.append(text);
}

void WriteLine(std::string_view text) {
  Reserve();
  g_text.append(text);
  g_text.append("\r\n");
}

int FlushText() {
  if (g_text.empty()) return 0;
  const int error = PutOnScreen(g_text);
  g_text.clear();
  return error;
}

bool TextWaiting() { return !g_text.empty(); }
