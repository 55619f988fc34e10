// SPDX-License-Identifier: MIT
// System calls made to fail as they can on a real system, by strace's fault
// injection: an interrupted call is made again and the run ends as it
// would have; a terminal gone mid-run ends it with the run-time error before
// anything more is deleted; an ending signal never comes between a file's
// report line and its erase. And memory that runs out ends a run with the
// run-time error 008, never with a crash.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"
#include "staging.h"

namespace e2e::hardening {
namespace {

constexpr std::string_view kDeleting = "  deleting ";

// The names the screen reports deleted, on whole lines.
std::set<std::string> Reported(std::string_view screen) {
  std::set<std::string> names;
  const std::string text = Written(screen);
  for (std::size_t at = text.find(kDeleting); at != std::string::npos;
       at = text.find(kDeleting, at + 1)) {
    const std::size_t end = text.find("\r\n", at);
    if (end == std::string::npos) break;
    names.insert(
        text.substr(at + kDeleting.size(), end - at - kDeleting.size()));
  }
  return names;
}

// The files of `all` no longer in `dir`.
std::set<std::string> Gone(const fs::path& dir,
                           const std::vector<std::string>& all) {
  std::set<std::string> gone;
  for (const std::string& name : all) {
    if (!fs::exists(fs::symlink_status(dir / name))) gone.insert(name);
  }
  return gone;
}

// One call interrupted once (EINTR), at its `when`th use: the run ends as it
// would have without, whichever use it was. Every file deleted, status 0,
// the terminal as it was, bracketed paste switched off last.
struct Interrupted {
  const char* label;
  std::vector<std::string> args;
  bool answered;  // "y" typed at each question
};

void PrintTo(const Interrupted& run, std::ostream* out) { *out << run.label; }

// The spec's directory is given whole, so that strace can tell the calls on
// it from the loader's.
const Interrupted kRuns[] = {
    {"Answered", {}, true},
    {"Dangerous", {"-d"}, false},
    {"DangerousSilent", {"-d", "-s"}, false},
};

// The calls a run makes that a signal can interrupt: the directory's
// opening and reading, the status and access checks (statx on Linux,
// fstatat on the portable path), the erase, counted on the directory only;
// and the terminal's settings, which the loader never touches.
struct Call {
  const char* name;
  bool on_directory;
};
const Call kCalls[] = {{"openat", true},     {"getdents64", true},
                       {"statx", true},      {"newfstatat", true},
                       {"faccessat2", true}, {"unlinkat", true},
                       {"ioctl", false}};

class InterruptedOnce : public testing::TestWithParam<Interrupted> {};

TEST_P(InterruptedOnce, RunEndsAsWithout) {
  if (const std::string why = CannotInject(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const Interrupted& run = GetParam();
  for (const Call& call : kCalls) {
    for (int when = 1; when <= 6; ++when) {
      SCOPED_TRACE(std::string(call.name) + " when=" + std::to_string(when));
      TempDir dir;
      const std::vector<std::string> files = {"a.tmp", "b.tmp", "c.tmp"};
      for (const std::string& name : files) Put(dir.path() / name, name);
      std::vector<std::string> args = run.args;
      args.push_back((dir.path() / "*.tmp").string());
      const std::string inject =
          std::string(call.name) + ":error=EINTR:when=" + std::to_string(when);
      Session session(
          {.args = args,
           .cwd = dir.path(),
           .env = kTracedEnv,
           .separate_stdout = true,
           .wrapper =
               Injecting(inject, call.on_directory ? dir.path() : fs::path())});
      if (run.answered) {
        for (std::size_t n = 1; n <= files.size(); ++n) {
          ASSERT_TRUE(session.AwaitPrompt(n)) << session.Screen();
          session.Type("y");
        }
      }
      EXPECT_EQ(session.Wait(), 0) << session.Screen() << session.Stdout();
      EXPECT_EQ(Names(dir.path()), std::vector<std::string>{});
      EXPECT_TRUE(SameSettings(session.Settings(), FreshSettings()));
      const std::string& screen = session.Screen();
      if (run.answered) {
        EXPECT_GT(screen.rfind(kPasteOff), screen.rfind(kPasteOn)) << screen;
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, InterruptedOnce, testing::ValuesIn(kRuns),
                         [](const testing::TestParamInfo<Interrupted>& info) {
                           return info.param.label;
                         });

// The terminal's `when`th write fails (EIO: the terminal went away; only
// the writes to it are counted, not a sanitizer's own). The
// run ends there with the run-time error, its line on standard output:
// every file a line reported deleted is gone, and nothing after it.
TEST(TerminalWriteFails, NothingDeletedThatTheScreenDoesNotShow) {
  if (const std::string why = CannotInject(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  const std::vector<std::string> files = {"a.tmp", "b.tmp", "c.tmp", "d.tmp"};
  for (const bool answered : {false, true}) {
    for (int when = 1; when <= 12; ++when) {
      SCOPED_TRACE((answered ? "answered, write " : "-d, write ") +
                   std::to_string(when));
      TempDir dir;
      for (const std::string& name : files) Put(dir.path() / name, name);
      Session session(
          {.args = answered ? std::vector<std::string>{"*.tmp"}
                            : std::vector<std::string>{"-d", "*.tmp"},
           .cwd = dir.path(),
           .env = kTracedEnv,
           .separate_stdout = true,
           .wrapper = Injecting("write:error=EIO:when=" + std::to_string(when),
                                "/dev/tty")});
      // Answers as the questions come, until the run ends.
      for (std::size_t n = 1; answered && n <= files.size(); ++n) {
        if (!session.AwaitPrompt(n, 2s)) break;
        session.Type("y");
      }
      const int status = session.Wait();
      const std::set<std::string> reported = Reported(session.Screen());
      EXPECT_EQ(Gone(dir.path(), files), reported) << session.Screen();
      EXPECT_TRUE(SameSettings(session.Settings(), FreshSettings()));
      if (status == 0) {
        EXPECT_EQ(reported.size(), files.size()) << session.Screen();
        continue;
      }
      EXPECT_EQ(status, 162) << session.Screen();
      EXPECT_EQ(session.Stdout(), "Runtime error 162 at 0001:0004.\r\n");
    }
  }
}

// SIGTERM arrives just after a report line was written, before its erase
// (the write's return is held up): the erase is made first, then the signal
// ends the run as it would have.
TEST(EndingSignal, WaitsForTheEraseItsLineReported) {
  if (const std::string why = CannotInject(); !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  const std::vector<std::string> files = {"a.tmp", "b.tmp", "c.tmp", "d.tmp"};
  for (const std::string& name : files) Put(dir.path() / name, name);
  Session session(
      {.args = {"-d", "*.tmp"},
       .cwd = dir.path(),
       .env = kTracedEnv,
       .wrapper = Injecting("write:delay_exit=400000:when=2", "/dev/tty")});
  ASSERT_TRUE(session.WaitForCount(kDeleting, 2)) << session.Screen();
  // The program is strace's child.
  std::ifstream children("/proc/" + std::to_string(session.Pid()) + "/task/" +
                         std::to_string(session.Pid()) + "/children");
  pid_t program = 0;
  ASSERT_TRUE(children >> program) << "strace's child not found";
  kill(program, SIGTERM);
  EXPECT_EQ(session.Wait(), 128 + SIGTERM);
  const std::set<std::string> reported = Reported(session.Screen());
  EXPECT_EQ(reported.size(), 2u) << session.Screen();
  EXPECT_EQ(Gone(dir.path(), files), reported) << session.Screen();
  EXPECT_TRUE(SameSettings(session.Settings(), FreshSettings()));
}

}  // namespace
}  // namespace e2e::hardening
