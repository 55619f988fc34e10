// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "platform/console_internal.h"
#include "platform/keys.h"
#include "platform/text.h"

namespace {

// How long the rest of an escape sequence may take to arrive before an Esc
// counts as a key of its own.
constexpr int kEscapeWaitMs = 100;

constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

// What the console is bound to.
int gOut = STDOUT_FILENO;
int gIn = STDIN_FILENO;
int gTerminal = -1;  // the controlling terminal, when there is one

std::string gText;      // written, not yet on the screen
KEYDECODER gDecoder;    // bytes read, not yet keys
int gPendingCode = -1;  // the code after a 0 given out
bool gBreakCheck = true;
bool gMarkPastes = true;    // false for a terminal that knows no such modes
std::uint64_t gWrites = 0;  // times text went to the screen

// Set when the program is continued after a stop; cleared as a key read
// begins, so that a continue while it waits is reported.
volatile std::sig_atomic_t gContinued = 0;

// Write everything, whatever the descriptor is; the console never fails, so
// a write that can't be done (a closed pipe, say) is given up silently.
void WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t done = write(fd, data, size);
    if (done < 0) {
      if (errno == EINTR) {
        continue;
      }
      return;
    }
    data += done;
    size -= static_cast<std::size_t>(done);
  }
}

// Single-key mode, as a guard: entered at the first key read, given back on
// every way out. Its state is plain data so that signal handlers can use it.
class SingleKeyMode {
 public:
  SingleKeyMode() = default;
  SingleKeyMode(const SingleKeyMode&) = delete;
  SingleKeyMode& operator=(const SingleKeyMode&) = delete;
  ~SingleKeyMode() { Leave(); }

  // Switches the terminal over, keeping keys typed ahead (TCSANOW).
  void Enter() {
    if (active_ != 0 || gTerminal < 0) {
      return;
    }
    if (tcgetattr(gTerminal, &saved_) != 0) {
      return;
    }
    keys_ = saved_;
    keys_.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | IEXTEN);
    keys_.c_iflag &=
        ~static_cast<tcflag_t>(ICRNL | INLCR | IGNCR | IXON | IXOFF);
    keys_.c_cc[VMIN] = 1;
    keys_.c_cc[VTIME] = 0;
    reading_ = keys_;
    reading_.c_lflag &= ~static_cast<tcflag_t>(ISIG);
    active_ = 1;
    Apply();
  }

  // Pasted text is marked by the terminal from here on, so that it can be
  // told from typed keys and never answers.
  void MarkPastes() {
    if (active_ != 0 && paste_ == 0 && gMarkPastes) {
      paste_ = 1;
      WriteAll(gTerminal, kPasteOn, sizeof kPasteOn - 1);
    }
  }

  // While a key is awaited, Ctrl-C and Ctrl-Z may arrive as keys.
  void Reading(bool reading, bool nosignals) {
    inread_ = (reading && nosignals) ? 1 : 0;
    if (active_ != 0) {
      Apply();
    }
  }

  // Gives the terminal back exactly as it was. Safe in a signal handler,
  // where the program may be ending because nobody reads the terminal any
  // more: there the settings come first and the last write never blocks.
  // The settings go back before the mode counts as left, so that a signal
  // arriving in between still gives them back.
  void Leave(bool insignal = false) {
    if (active_ == 0) {
      return;
    }
    tcsetattr(gTerminal, TCSANOW, &saved_);
    active_ = 0;
    if (paste_ != 0) {
      const int flags = insignal ? fcntl(gTerminal, F_GETFL) : -1;
      if (flags >= 0) {
        fcntl(gTerminal, F_SETFL, flags | O_NONBLOCK);
      }
      WriteAll(gTerminal, kPasteOff, sizeof kPasteOff - 1);
      if (flags >= 0) {
        fcntl(gTerminal, F_SETFL, flags);
      }
    }
  }

  // After a stop: back to single-key mode if it was on. Safe in a handler.
  void Resume(bool wasactive) {
    if (wasactive) {
      active_ = 1;
      Apply();
      if (paste_ != 0) {
        WriteAll(gTerminal, kPasteOn, sizeof kPasteOn - 1);
      }
    }
  }

  bool Active() const { return active_ != 0; }

 private:
  void Apply() {
    tcsetattr(gTerminal, TCSANOW, inread_ != 0 ? &reading_ : &keys_);
  }

  struct termios saved_ {};
  struct termios keys_ {};
  struct termios reading_ {};
  volatile std::sig_atomic_t active_ = 0;
  volatile std::sig_atomic_t inread_ = 0;
  volatile std::sig_atomic_t paste_ = 0;
};

SingleKeyMode gMode;

// An `ending` handler runs alone, so that no other signal cuts into its
// giving the terminal back, and on the signal stack.
void SetHandler(int sig, void (*handler)(int), bool ending = false) {
  struct sigaction action {};
  action.sa_handler = handler;
  if (ending) {
    sigfillset(&action.sa_mask);
    action.sa_flags = SA_ONSTACK;
  } else {
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0;
  }
  sigaction(sig, &action, nullptr);
}

// Delivers `sig` with its default action, now.
void RaiseDefault(int sig) {
  SetHandler(sig, SIG_DFL);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, sig);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(sig);
}

// A break ends the program with status 255 and writes nothing.
void OnInterrupt(int /*sig*/) {
  gMode.Leave(true);
  _exit(255);
}

// The terminal is given back, then the signal ends the program as it would
// have without us, so that whoever waits for it sees the signal. A crash
// raised again this way ends the program at once, and dumps core where
// the system is set to.
void OnEnding(int sig) {
  gMode.Leave(true);
  RaiseDefault(sig);
  _exit(128 + sig);
}

// Ctrl-Z: give the terminal back while stopped, take single-key mode up
// again when continued.
void OnStop(int sig) {
  const int saved = errno;
  const bool wasactive = gMode.Active();
  gMode.Leave(true);
  RaiseDefault(sig);
  SetHandler(sig, OnStop);
  gMode.Resume(wasactive);
  gContinued = 1;
  errno = saved;
}

// Continued after a stop we could not see (SIGSTOP): the shell may have set
// its own modes meanwhile.
void OnContinue(int /*sig*/) {
  const int saved = errno;
  gMode.Resume(gMode.Active());
  gContinued = 1;
  errno = saved;
}

// The signals whose default action ends the program and that can be caught,
// SIGINT and SIGPIPE aside (the console ignores a closed output).
constexpr int kEndingSignals[] = {
    SIGHUP,  SIGQUIT,   SIGTERM, SIGUSR1, SIGUSR2, SIGALRM, SIGVTALRM,
    SIGPROF, SIGXCPU,   SIGXFSZ, SIGTRAP, SIGABRT, SIGSYS,
#ifdef __linux__
    SIGPWR,  SIGSTKFLT, SIGPOLL,
#endif
};
// Faults of the program itself: caught whatever the disposition inherited,
// on a stack of their own so that even a stack overflow is caught.
constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL};

alignas(16) char gSignalStack[64 * 1024];

// Takes `sig` over unless it came ignored: a program started to ignore a
// hang-up (nohup) or any other signal keeps doing so.
void TakeOver(int sig, void (*handler)(int)) {
  struct sigaction inherited {};
  if (sigaction(sig, nullptr, &inherited) == 0 &&
      inherited.sa_handler == SIG_IGN) {
    return;
  }
  SetHandler(sig, handler, true);
}

void TakeOverSignals() {
  stack_t stack{};
  stack.ss_sp = gSignalStack;
  stack.ss_size = sizeof gSignalStack;
  sigaltstack(&stack, nullptr);
  SetHandler(SIGPIPE, SIG_IGN);
  TakeOver(SIGINT, OnInterrupt);
  for (const int sig : kEndingSignals) {
    TakeOver(sig, OnEnding);
  }
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    TakeOver(sig, OnEnding);
  }
#endif
  for (const int sig : kCrashSignals) {
    SetHandler(sig, OnEnding, true);
  }
  SetHandler(SIGTSTP, OnStop);
  SetHandler(SIGCONT, OnContinue);
}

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

// A continue after a stop, in place of a key: no key is {0, 0}.
constexpr KEY kContinued{0, 0};

// Waits until the input is ready, at most `ms` (-1: no limit). 0 when the
// time ran out, -1 with errno set when the wait was cut short; a continue
// that comes just before the wait cuts it short too.
int WaitForInput(int ms) {
  sigset_t cont;
  sigset_t waiting;
  sigemptyset(&cont);
  sigaddset(&cont, SIGCONT);
  sigprocmask(SIG_BLOCK, &cont, &waiting);
  int got = -1;
  errno = EINTR;
  if (gContinued == 0) {
    struct pollfd ready {};
    ready.fd = gIn;
    ready.events = POLLIN;
    struct timespec limit {};
    if (ms >= 0) {
      limit.tv_sec = ms / 1000;
      limit.tv_nsec = (ms % 1000) * 1000000L;
    }
    got = ppoll(&ready, 1, ms < 0 ? nullptr : &limit, &waiting);
  }
  const int saved = errno;
  sigprocmask(SIG_SETMASK, &waiting, nullptr);
  errno = saved;
  return got;
}

// The next whole key: bytes already held first, then what the input brings.
// On a terminal, a continue while waiting gives kContinued.
KEY ReadWholeKey() {
  constexpr KEY kEndOfInput{27, 0};
  for (;;) {
    if (auto key = gDecoder.NEXT(false)) {
      return *key;
    }
    const bool waiting = gDecoder.PENDING() && !gDecoder.INPASTE();
    const int got = WaitForInput(waiting ? kEscapeWaitMs : -1);
    if (gContinued != 0) {
      gContinued = 0;
      if (gTerminal >= 0) {
        return kContinued;
      }
      continue;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return kEndOfInput;
    }
    if (got == 0) {
      if (auto key = gDecoder.NEXT(true)) {
        return *key;
      }
      continue;
    }
    char bytes[256];
    const ssize_t count = read(gIn, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (count <= 0) {
      // End of input, or the terminal went away: nothing more is answered.
      if (auto key = gDecoder.NEXT(true)) {
        return *key;
      }
      return kEndOfInput;
    }
    gDecoder.FEED(std::string_view(bytes, static_cast<std::size_t>(count)));
  }
}

}  // namespace

void CONSOLESTART() {
  OpenStandardDescriptors();
  tzset();
  const int tty = open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC);
  if (tty >= 0 && isatty(tty) != 0) {
    gTerminal = tty;
    gIn = gOut = tty;
  } else if (tty >= 0) {
    close(tty);
  }
  // A terminal that says it knows no modes is sent no switches.
  const char* term = std::getenv("TERM");
  gMarkPastes = term == nullptr || std::strcmp(term, "dumb") != 0;
  gText.reserve(4096);
  TakeOverSignals();
}

void CHECKBREAK(bool on) { gBreakCheck = on; }

void WRITETEXT(std::string_view text) { gText.append(text); }

void WRITELINE(std::string_view text) {
  gText.append(text);
  gText.append("\r\n");
}

void FLUSHCONSOLE() {
  if (!gText.empty()) {
    WriteAll(gOut, gText.data(), gText.size());
    gText.clear();
    ++gWrites;
  }
}

std::uint64_t CONSOLEWRITES() { return gWrites; }

int READKEY() {
  if (gPendingCode >= 0) {
    const int code = gPendingCode;
    gPendingCode = -1;
    return code;
  }
  // Ctrl-C is a key from before the question is on the screen: typed as
  // it appears, it must not end the run.
  gMode.Enter();
  gMode.Reading(true, !gBreakCheck);
  // A stop from here on may take the text below off the screen.
  gContinued = 0;
  FLUSHCONSOLE();
  gMode.MarkPastes();
  const KEY key = ReadWholeKey();
  gMode.Reading(false, !gBreakCheck);
  if (key == kContinued) {
    gPendingCode = KEYCONTINUED;
  } else if (key.CHAR == 0) {
    gPendingCode = key.CODE;
  }
  return key.CHAR;
}

void SINGLEKEYMODE() { gMode.Enter(); }

namespace {

// The window as it is now; a window not known has 0 rows and columns.
struct winsize WindowSize() {
  struct winsize size {};
  if (gTerminal < 0 || ioctl(gTerminal, TIOCGWINSZ, &size) != 0) {
    size = {};
  }
  return size;
}

}  // namespace

unsigned SCREENROWS() {
  const unsigned rows = WindowSize().ws_row;
  return rows > 0 ? rows : 25;
}

unsigned SCREENCOLS() {
  const unsigned cols = WindowSize().ws_col;
  return cols > 0 ? cols : 80;
}

bool CONSOLEUTF8() {
  static const bool utf8 = CHARSETISUTF8(
      std::getenv("LC_ALL"), std::getenv("LC_CTYPE"), std::getenv("LANG"));
  return utf8;
}

void ENDPROGRAM(int status) {
  FLUSHCONSOLE();
  gMode.Leave();
  std::exit(status & 0xFF);
}

void RUNTIMEERROR(int number, LOCATION where) {
  FLUSHCONSOLE();
  gMode.Leave();
  const std::string line = RUNTIMEERRORLINE(number, where);
  WriteAll(STDOUT_FILENO, line.data(), line.size());
  std::exit(number & 0xFF);
}
