// SPDX-License-Identifier: MIT
#include "platform/posix/terminal.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "platform/posix/retry.h"

int g_out = STDOUT_FILENO;
int g_in = STDIN_FILENO;
int g_terminal = -1;

namespace {

constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

bool g_mark_pastes = true;  // false for a terminal that knows no such modes

// The terminal's settings as they are now; 0 or an errno value.
int GetSettings(struct termios& settings) {
  return Retried([&] { return tcgetattr(g_terminal, &settings); }) == 0 ? 0
                                                                        : errno;
}

int SetSettings(const struct termios& settings) {
  return Retried([&] { return tcsetattr(g_terminal, TCSANOW, &settings); }) == 0
             ? 0
             : errno;
}

// Whether two sets of terminal settings say the same, field by field.
bool SameSettings(const struct termios& a, const struct termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag &&
         a.c_cflag == b.c_cflag && a.c_lflag == b.c_lflag &&
         std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0 &&
         cfgetispeed(&a) == cfgetispeed(&b) &&
         cfgetospeed(&a) == cfgetospeed(&b);
}

// Sets the terminal to `settings` and reads them back: a set call succeeds
// when any one of the changes took, so only the reading tells whether all
// did. A few tries, since a failure may be passing; 0 or an errno value
// (EIO when the settings never took).
int SetExactly(const struct termios& settings) {
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    struct termios now {};
    error = SetSettings(settings);
    if (error == 0) error = GetSettings(now);
    if (error == 0 && SameSettings(now, settings)) {
      return 0;
    }
    if (error == 0) error = EIO;
  }
  return error;
}

// Writes a switch of the terminal's modes: a few tries, as for the settings.
int WriteSwitch(const char* text, std::size_t size) {
  int error = 0;
  for (int attempt = 0; attempt < 3; ++attempt) {
    error = WriteAll(g_terminal, text, size);
    if (error == 0 || error == EAGAIN) {
      return error;
    }
  }
  return error;
}

struct Mode {
  struct termios saved {};
  struct termios keys {};
  struct termios reading {};
  volatile std::sig_atomic_t active = 0;
  volatile std::sig_atomic_t inread = 0;
  volatile std::sig_atomic_t paste = 0;
};

Mode g_mode;

void Apply() { SetSettings(g_mode.inread != 0 ? g_mode.reading : g_mode.keys); }

// Single-key mode is given back when the program ends by returning, too.
struct LeaveAtExit {
  LeaveAtExit() = default;
  LeaveAtExit(const LeaveAtExit&) = delete;
  LeaveAtExit& operator=(const LeaveAtExit&) = delete;
  ~LeaveAtExit() { keymode::Leave(); }
};
LeaveAtExit g_leave_at_exit;

}  // namespace

void BindTerminal(bool markpastes) {
  g_mark_pastes = markpastes;
  const int tty =
      Retried([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (tty >= 0 && IsTerminal(tty)) {
    g_terminal = tty;
    g_in = g_out = tty;
  } else if (tty >= 0) {
    close(tty);
  }
}

int WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = Retried([&] { return write(fd, data, size); });
    if (done < 0) {
      return errno;
    }
    if (done == 0) {
      return EIO;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
  return 0;
}

bool IsTerminal(int fd) {
  struct termios settings {};
  return Retried([&] { return tcgetattr(fd, &settings); }) == 0;
}

namespace keymode {

void Enter() {
  if (g_mode.active != 0 || g_terminal < 0) {
    return;
  }
  if (GetSettings(g_mode.saved) != 0) {
    return;
  }
  g_mode.keys = g_mode.saved;
  g_mode.keys.c_lflag &=
      ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
  g_mode.keys.c_iflag &=
      ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
  g_mode.keys.c_cc[VMIN] = 1;
  g_mode.keys.c_cc[VTIME] = 0;
  g_mode.reading = g_mode.keys;
  g_mode.reading.c_lflag &= ~static_cast<tcflag_t>(ISIG);
  g_mode.active = 1;
  Apply();
}

int MarkPastes() {
  if (g_mode.active != 0 && g_mode.paste == 0 && g_mark_pastes) {
    g_mode.paste = 1;
    return WriteAll(g_terminal, kPasteOn, sizeof kPasteOn - 1);
  }
  return 0;
}

void Reading(bool reading, bool nosignals) {
  g_mode.inread = (reading && nosignals) ? 1 : 0;
  if (g_mode.active != 0) {
    Apply();
  }
}

// The settings go back before the mode counts as left, so that a signal
// arriving in between still gives them back.
int Leave(bool insignal) {
  if (g_mode.active == 0) {
    return 0;
  }
  int error = SetExactly(g_mode.saved);
  g_mode.active = 0;
  if (g_mode.paste != 0) {
    const int flags = insignal ? fcntl(g_terminal, F_GETFL) : -1;
    if (flags >= 0) {
      fcntl(g_terminal, F_SETFL, flags | O_NONBLOCK);
    }
    const int written = WriteSwitch(kPasteOff, sizeof kPasteOff - 1);
    if (error == 0) error = written;
    if (flags >= 0) {
      fcntl(g_terminal, F_SETFL, flags);
    }
  }
  return error;
}

void Resume(bool wasactive) {
  if (wasactive) {
    g_mode.active = 1;
    Apply();
    if (g_mode.paste != 0) {
      WriteAll(g_terminal, kPasteOn, sizeof kPasteOn - 1);
    }
  }
}

bool Active() { return g_mode.active != 0; }

}  // namespace keymode
