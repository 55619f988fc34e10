// SPDX-License-Identifier: MIT
#include "platform/posix/signals.h"

#include <pthread.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

#include "platform/console.h"
#include "platform/posix/terminal.h"

volatile std::sig_atomic_t g_continued = 0;

namespace {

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
  keymode::Leave(true);
  _exit(255);
}

// The terminal is given back, then the signal ends the program as it would
// have without us, so that whoever waits for it sees the signal. A crash
// raised again this way ends the program at once, and dumps core where
// the system is set to.
__attribute__((no_sanitize("address"))) void OnEnding(int sig) {
  keymode::Leave(true);
  RaiseDefault(sig);
  _exit(128 + sig);
}

// Ctrl-Z: give the terminal back while stopped, take single-key mode up
// again when continued.
void OnStop(int sig) {
  const int saved = errno;
  const bool wasactive = keymode::Active();
  keymode::Leave(true);
  RaiseDefault(sig);
  SetHandler(sig, OnStop);
  keymode::Resume(wasactive);
  g_continued = 1;
  errno = saved;
}

// Continued after a stop we could not see (SIGSTOP): the shell may have set
// its own modes meanwhile.
void OnContinue(int /*sig*/) {
  const int saved = errno;
  keymode::Resume(keymode::Active());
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

EndingHeld::EndingHeld() {
  const sigset_t ending = EndingSignals();
  pthread_sigmask(SIG_BLOCK, &ending, &g_before_held);
}

// A signal that came meanwhile is delivered here and ends the program.
EndingHeld::~EndingHeld() {
  pthread_sigmask(SIG_SETMASK, &g_before_held, nullptr);
}
