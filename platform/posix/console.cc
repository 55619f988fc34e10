// SPDX-License-Identifier: MIT
#include "platform/console.h"

#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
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

#include "platform/console/memory.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"
#include "platform/core/keys.h"
#include "platform/core/text.h"
#include "platform/posix/retry.h"

namespace {

// How long the rest of an escape sequence may take to arrive before an Esc
// counts as a key of its own.
constexpr int kEscapeWaitMs = 100;

constexpr char kPasteOn[] = "\x1b[?2004h";
constexpr char kPasteOff[] = "\x1b[?2004l";

// What the console is bound to.
int g_out = STDOUT_FILENO;
int g_in = STDIN_FILENO;
int g_terminal = -1;  // the controlling terminal, when there is one

KeyDecoder g_decoder;  // bytes read, not yet keys
bool g_break_check = true;
bool g_mark_pastes = true;  // false for a terminal that knows no such modes

// Set when the program is continued after a stop; cleared as a key read
// begins, so that a continue while it waits is reported.
volatile std::sig_atomic_t g_continued = 0;

// Writes everything, whatever the descriptor is: 0, or the errno value of
// the write that failed (a terminal gone, a closed pipe). Safe in a signal
// handler.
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

// Whether `fd` is a terminal; a call a signal interrupts is made again.
bool IsTerminal(int fd) {
  struct termios settings {};
  return Retried([&] { return tcgetattr(fd, &settings); }) == 0;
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
// (EIO when the settings never took). Safe in a signal handler.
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
    if (active_ != 0 || g_terminal < 0) {
      return;
    }
    if (GetSettings(saved_) != 0) {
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
  // told from typed keys and never answers. 0, or the errno value of the
  // write that failed; the switch back is sent at the end either way.
  int MarkPastes() {
    if (active_ != 0 && paste_ == 0 && g_mark_pastes) {
      paste_ = 1;
      return WriteAll(g_terminal, kPasteOn, sizeof kPasteOn - 1);
    }
    return 0;
  }

  // While a key is awaited, Ctrl-C and Ctrl-Z may arrive as keys.
  void Reading(bool reading, bool nosignals) {
    inread_ = (reading && nosignals) ? 1 : 0;
    if (active_ != 0) {
      Apply();
    }
  }

  // Gives the terminal back exactly as it was, its settings read back to
  // make sure: 0, or the errno value of what could not be given back. Safe
  // in a signal handler, where the program may be ending because nobody
  // reads the terminal any more: there the settings come first and the
  // last write never blocks. The settings go back before the mode counts
  // as left, so that a signal arriving in between still gives them back.
  int Leave(bool insignal = false) {
    if (active_ == 0) {
      return 0;
    }
    int error = SetExactly(saved_);
    active_ = 0;
    if (paste_ != 0) {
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

  // After a stop: back to single-key mode if it was on. Safe in a handler.
  void Resume(bool wasactive) {
    if (wasactive) {
      active_ = 1;
      Apply();
      if (paste_ != 0) {
        WriteAll(g_terminal, kPasteOn, sizeof kPasteOn - 1);
      }
    }
  }

  bool Active() const { return active_ != 0; }

 private:
  void Apply() { SetSettings(inread_ != 0 ? reading_ : keys_); }

  struct termios saved_ {};
  struct termios keys_ {};
  struct termios reading_ {};
  volatile std::sig_atomic_t active_ = 0;
  volatile std::sig_atomic_t inread_ = 0;
  volatile std::sig_atomic_t paste_ = 0;
};

SingleKeyMode g_mode;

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

// The handlers that end the program run wherever the signal found it, in
// the middle of a memory allocation too. AddressSanitizer's bookkeeping
// before a call that does not return (_exit) looks up the thread's stack
// through the allocator, which then waits for itself: in sanitized builds
// a signal would hang the program instead of ending it. Those handlers are
// left uninstrumented.
//
// A break ends the program with status 255 and writes nothing.
__attribute__((no_sanitize("address"))) void OnInterrupt(int /*sig*/) {
  g_mode.Leave(true);
  _exit(255);
}

// The terminal is given back, then the signal ends the program as it would
// have without us, so that whoever waits for it sees the signal. A crash
// raised again this way ends the program at once, and dumps core where
// the system is set to.
__attribute__((no_sanitize("address"))) void OnEnding(int sig) {
  g_mode.Leave(true);
  RaiseDefault(sig);
  _exit(128 + sig);
}

// Ctrl-Z: give the terminal back while stopped, take single-key mode up
// again when continued.
void OnStop(int sig) {
  const int saved = errno;
  const bool wasactive = g_mode.Active();
  g_mode.Leave(true);
  RaiseDefault(sig);
  SetHandler(sig, OnStop);
  g_mode.Resume(wasactive);
  g_continued = 1;
  errno = saved;
}

// Continued after a stop we could not see (SIGSTOP): the shell may have set
// its own modes meanwhile.
void OnContinue(int /*sig*/) {
  const int saved = errno;
  g_mode.Resume(g_mode.Active());
  g_continued = 1;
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

alignas(16) char g_signal_stack[64 * 1024];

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
  stack.ss_sp = g_signal_stack;
  stack.ss_size = sizeof g_signal_stack;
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
  if (g_continued == 0) {
    struct pollfd ready {};
    ready.fd = g_in;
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
// On a terminal, a continue while waiting gives kContinuedKey.
Keystroke ReadWholeKey() {
  constexpr Keystroke kEndOfInput{27, 0};
  for (;;) {
    if (auto key = g_decoder.Next(false)) {
      return *key;
    }
    const bool waiting = g_decoder.Pending() && !g_decoder.InPaste();
    const int got = WaitForInput(waiting ? kEscapeWaitMs : -1);
    if (g_continued != 0) {
      g_continued = 0;
      if (g_terminal >= 0) {
        return kContinuedKey;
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
      if (auto key = g_decoder.Next(true)) {
        return *key;
      }
      continue;
    }
    char bytes[256];
    const ssize_t count = read(g_in, bytes, sizeof bytes);
    if (count < 0 && (errno == EINTR || errno == EAGAIN)) {
      continue;
    }
    if (count <= 0) {
      // End of input, or the terminal went away: nothing more is answered.
      if (auto key = g_decoder.Next(true)) {
        return *key;
      }
      return kEndOfInput;
    }
    g_decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  }
}

}  // namespace

void StartConsole() {
  OpenStandardDescriptors();
  tzset();
  const int tty =
      Retried([] { return open("/dev/tty", O_RDWR | O_NOCTTY | O_CLOEXEC); });
  if (tty >= 0 && IsTerminal(tty)) {
    g_terminal = tty;
    g_in = g_out = tty;
  } else if (tty >= 0) {
    close(tty);
  }
  // A terminal that says it knows no modes is sent no switches.
  const char* term = std::getenv("TERM");
  g_mark_pastes = term == nullptr || std::strcmp(term, "dumb") != 0;
  TakeOverSignals();
  TakeOverNoMemory();
}

void CHECKBREAK(bool on) { g_break_check = on; }

int PutOnScreen(std::string_view text) {
  const int error = WriteAll(g_out, text.data(), text.size());
  return error == 0 ? 0 : ErrorNumber(error);
}

void StartKeyRead() {
  // Ctrl-C is a key from before the question is on the screen: typed as
  // it appears, it must not end the run.
  g_mode.Enter();
  g_mode.Reading(true, !g_break_check);
  // A stop from here on may take the text below off the screen.
  g_continued = 0;
  FlushConsole();
  if (const int error = g_mode.MarkPastes(); error != 0) {
    RuntimeError(ErrorNumber(error), kAtConsole);
  }
}

// Once the terminal has taken all that was written, whatever waits in its
// input queue and in the decoder was typed ahead of it: a command typed
// while the shell was busy ("cd ..", "clear") or a burst of answers. Keys
// from a pipe or a file are written ahead on purpose.
void DiscardTypeAhead() {
  if (!IsTerminal(g_in)) {
    return;
  }
  if (IsTerminal(g_out)) {
    Retried([] { return tcdrain(g_out); });
  }
  Retried([] { return tcflush(g_in, TCIFLUSH); });
  g_decoder.Discard();
}

Keystroke ReadKeystroke() {
  const Keystroke key = ReadWholeKey();
  g_mode.Reading(false, !g_break_check);
  return key;
}

void EnterSingleKeyMode() { g_mode.Enter(); }

namespace {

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

void EndProgram(int status) {
  FlushConsole();
  if (const int error = g_mode.Leave(); error != 0) {
    RuntimeError(ErrorNumber(error), kAtTerminal);
  }
  std::exit(status & 0xFF);
}

void RuntimeError(int number, Location where) {
  // Whatever fails from here on is not what is reported.
  FlushText();
  g_mode.Leave();
  char line[kRuntimeErrorLineSize];
  const std::size_t size = RuntimeErrorLine(number, where, line);
  WriteAll(STDOUT_FILENO, line, size);
  std::exit(number & 0xFF);
}

namespace {

// What a held step holds back: every signal that would end the program
// and is not a fault of its own.
sigset_t EndingSignals() {
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGINT);
  for (const int sig : kEndingSignals) {
    sigaddset(&set, sig);
  }
#ifdef SIGRTMIN
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) {
    sigaddset(&set, sig);
  }
#endif
  return set;
}

sigset_t g_before_held;  // the mask as it was before the held step

}  // namespace

EndingHeld::EndingHeld() {
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, &g_before_held);
}

// A signal that came meanwhile is delivered here and ends the program.
EndingHeld::~EndingHeld() {
  pthread_sigmask(SIG_SETMASK, &g_before_held, nullptr);
}
