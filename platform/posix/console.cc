// SPDX-License-Identifier: MIT
// The console on POSIX: bound to the controlling terminal, its output, the
// window's size and the locale, and what the ways out need. The terminal's
// modes are in terminal.cc, the signals in signals.cc, the keys in
// input.cc.
#include "platform/console.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>

#include "platform/console/memory.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"
#include "platform/core/text.h"
#include "platform/posix/retry.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

// A descriptor among 0, 1 and 2 that is closed would be taken by the next
// open, and text meant for the screen could land in a file.
void OpenStandardDescriptors() {
  for (int fd = 0; fd <= 2; ++fd) {
    if (fcntl(fd, F_GETFD) < 0 && errno == EBADF) {
      const int null = open("/dev/null", O_RDWR);
      if (null >= 0 && null != fd) {
        dup2(null, fd);
        close(null);
      }
    }
  }
}

// The window as it is now; a window not known has 0 rows and columns.
struct winsize WindowSize() {
  struct winsize size {};
  if (g_terminal < 0 ||
      Retried([&] { return ioctl(g_terminal, TIOCGWINSZ, &size); }) != 0) {
    size = {};
  }
  return size;
}

}  // namespace

void StartConsole() {
  OpenStandardDescriptors();
  tzset();
  // A terminal that says it knows no modes is sent no switches.
  const char* term = std::getenv("TERM");
  BindTerminal(term == nullptr || std::strcmp(term, "dumb") != 0);
  TakeOverSignals();
  TakeOverNoMemory();
}

int PutOnScreen(std::string_view text) {
  const int error = WriteAll(g_out, text.data(), text.size());
  return error == 0 ? 0 : ErrorNumber(error);
}

unsigned ScreenRows() {
  const unsigned rows = WindowSize().ws_row;
  return rows > 0 ? rows : 25;
}

unsigned ScreenCols() {
  const unsigned cols = WindowSize().ws_col;
  return cols > 0 ? cols : 80;
}

bool ConsoleUtf8() {
  static const bool kUtf8 = CharsetIsUtf8(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return kUtf8;
}

// The settings are read back to make sure they took.
int GiveTerminalBack() {
  const int error = keymode::Leave();
  return error == 0 ? 0 : ErrorNumber(error);
}

void WriteErrorLine(const char* line, std::size_t size) {
  WriteAll(STDOUT_FILENO, line, size);
}
