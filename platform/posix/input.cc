// SPDX-License-Identifier: MIT
// The console's key input on POSIX: bytes from the terminal (or standard
// input) through the key decoder, with the waits that tell a lone Esc and
// a lost paste end.
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <ctime>
#include <string_view>

#include "platform/console.h"
#include "platform/console/shared.h"
#include "platform/core/errors.h"
#include "platform/core/keys.h"
#include "platform/posix/retry.h"
#include "platform/posix/signals.h"
#include "platform/posix/terminal.h"

namespace {

// How long the rest of an escape sequence may take to arrive before an Esc
// counts as a key of its own.
constexpr int kEscapeWaitMs = 100;

// How long a pasted text may go without input before it counts as ended:
// a terminal or multiplexer that lost its end marker must not leave every
// key after it swallowed.
constexpr int kPasteEndWaitMs = 1000;

KeyDecoder g_decoder;        // bytes read, not yet keys
std::int64_t g_read_at = 0;  // when the bytes last fed were read
bool g_break_check = true;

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

// How long to wait for more input with what the decoder holds: a pasted
// text waits for its end, a part of a sequence for its rest.
int WaitFor() {
  if (g_decoder.InPaste()) return kPasteEndWaitMs;
  if (g_decoder.Pending()) return kEscapeWaitMs;
  return -1;
}

// The next whole key: bytes already held first, then what the input brings.
// On a terminal, a continue while waiting gives kContinuedKey.
TimedKey ReadWholeKey() {
  const bool typed = g_terminal >= 0;
  const TimedKey end{{27, 0}, 0, false};
  for (;;) {
    if (auto key = g_decoder.Next(false)) {
      return {*key, g_read_at, typed};
    }
    const bool inpaste = g_decoder.InPaste();
    const int got = WaitForInput(WaitFor());
    if (g_continued != 0) {
      g_continued = 0;
      if (typed) {
        return {kContinuedKey, 0, false};
      }
      continue;
    }
    if (got < 0) {
      if (errno == EINTR) {
        continue;
      }
      return end;
    }
    if (got == 0) {
      if (inpaste) {
        g_decoder.EndPaste();
      } else if (auto key = g_decoder.Next(true)) {
        return {*key, g_read_at, typed};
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
        return {*key, g_read_at, typed};
      }
      return end;
    }
    g_read_at = ConsoleClockMs();
    g_decoder.Feed(std::string_view(bytes, static_cast<std::size_t>(count)));
  }
}

}  // namespace

void CHECKBREAK(bool on) { g_break_check = on; }

std::int64_t ConsoleClockMs() {
  struct timespec now {};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<std::int64_t>(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}

void StartKeyRead() {
  // Ctrl-C is a key from before the question is on the screen: typed as
  // it appears, it must not end the run.
  keymode::Enter();
  keymode::Reading(true, !g_break_check);
  // A stop from here on may take the text about to be shown off the screen.
  g_continued = 0;
}

// Whatever waits in the terminal's input queue and in the decoder now was
// typed before the line about to be written could be seen: a command typed
// while the shell was busy ("cd ..", "clear") or the rest of a burst. Keys
// from a pipe or a file are written ahead on purpose.
void DiscardTypeAhead() {
  if (g_terminal < 0 || !IsTerminal(g_in)) {
    return;
  }
  Retried([] { return tcflush(g_in, TCIFLUSH); });
  g_decoder.Discard();
}

TimedKey ReadKeystroke() {
  // Once the question is out, pastes are marked from here on.
  if (const int error = keymode::MarkPastes(); error != 0) {
    RuntimeError(ErrorNumber(error), kAtConsole);
  }
  return ReadWholeKey();
}

void EndKeyRead() { keymode::Reading(false, !g_break_check); }

void EnterSingleKeyMode() { keymode::Enter(); }
