// SPDX-License-Identifier: MIT
// Signals end the run at once: nothing more is written or deleted, and the
// terminal is given back as it was; then the signal itself ends the run, so
// that the shell sees it (SIGINT aside: status 255). A signal the run was
// started to ignore stays ignored.
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

struct Interruption {
  std::string label;
  bool in_listing;  // at a listing pause, else at the prompt
  int signal;
  int status;
};

void PrintTo(const Interruption& it, std::ostream* out) { *out << it.label; }

// Every signal that ends a process by default and can be caught.
const struct {
  const char* name;
  int signal;
} kEndingSignals[] = {
    {"Sighup", SIGHUP},     {"Sigint", SIGINT},       {"Sigquit", SIGQUIT},
    {"Sigill", SIGILL},     {"Sigtrap", SIGTRAP},     {"Sigabrt", SIGABRT},
    {"Sigbus", SIGBUS},     {"Sigfpe", SIGFPE},       {"Sigusr1", SIGUSR1},
    {"Sigsegv", SIGSEGV},   {"Sigusr2", SIGUSR2},     {"Sigalrm", SIGALRM},
    {"Sigterm", SIGTERM},   {"Sigstkflt", SIGSTKFLT}, {"Sigxcpu", SIGXCPU},
    {"Sigxfsz", SIGXFSZ},   {"Sigvtalrm", SIGVTALRM}, {"Sigprof", SIGPROF},
    {"Sigpoll", SIGPOLL},   {"Sigpwr", SIGPWR},       {"Sigsys", SIGSYS},
    {"Sigrtmin", SIGRTMIN}, {"Sigrtmax", SIGRTMAX},
};

std::vector<Interruption> Interruptions() {
  std::vector<Interruption> all;
  for (const auto& s : kEndingSignals) {
    const int status = s.signal == SIGINT ? 255 : 128 + s.signal;
    all.push_back({std::string(s.name) + "AtPrompt", false, s.signal, status});
    all.push_back(
        {std::string(s.name) + "AtListingPause", true, s.signal, status});
  }
  return all;
}

// Runs the program with no core dumps, which a crash signal would leave
// (and some systems take long to collect), after `setup` in the shell.
std::vector<std::string> Shell(const std::string& setup = {}) {
  return {"/bin/sh", "-c", "ulimit -c 0; " + setup + " exec \"$@\"", "sh"};
}

// The .txt files in `dir`; a signal that dumps core may leave a core file.
std::vector<std::string> TextFiles(const fs::path& dir) {
  std::vector<std::string> names = Names(dir);
  std::erase_if(
      names, [](const std::string& name) { return !name.ends_with(".txt"); });
  return names;
}

class Interrupted : public testing::TestWithParam<Interruption> {};

TEST_P(Interrupted, WritesNothingMoreAndRestoresTheTerminal) {
  const Interruption& it = GetParam();
  if (const std::string why = EmulatorHidesSignal(it.signal); !why.empty()) {
    GTEST_SKIP() << why;
  }
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 10; i < 22; ++i) {
    files.push_back("f" + std::to_string(i) + ".txt");
    Put(dir.path() / files.back(), files.back());
  }
  const struct termios fresh = FreshSettings();
  Session run(
      {.args = {"*.txt"}, .cwd = dir.path(), .rows = 10, .wrapper = Shell()});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  if (it.in_listing) {
    run.Type("l");
    ASSERT_TRUE(run.WaitFor(kPausing) && run.AwaitKeyRead()) << run.Screen();
  }
  // Single-key mode is on, so that giving the terminal back is seen.
  ASSERT_FALSE(SameSettings(run.Settings(), fresh));
  const std::string before = run.Screen();

  run.Signal(it.signal);
  EXPECT_EQ(run.Wait(3s), it.status);
  EXPECT_EQ(run.EndSignal(), it.signal == SIGINT ? 0 : it.signal);
  EXPECT_EQ(run.Screen(), before + std::string(kPasteOff));
  EXPECT_TRUE(SameSettings(run.Settings(), fresh));
  EXPECT_EQ(TextFiles(dir.path()), files);
}

INSTANTIATE_TEST_SUITE_P(Waiting, Interrupted,
                         testing::ValuesIn(Interruptions()),
                         [](const testing::TestParamInfo<Interruption>& info) {
                           return info.param.label;
                         });

// Started with signals ignored (as nohup ignores a hang-up), the run
// ignores them still: it asks on, and the answer deletes.
TEST(IgnoredSignals, StayIgnored) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Session run({.args = {"a.txt"},
               .cwd = dir.path(),
               .wrapper = Shell("trap '' HUP USR1 TERM;")});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  for (const int sig : {SIGHUP, SIGUSR1, SIGTERM}) run.Signal(sig);
  run.Type("?");
  ASSERT_TRUE(run.WaitFor(" l - list remaining files") && run.AwaitPrompt(2))
      << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(3s), 0);
  EXPECT_EQ(TextFiles(dir.path()), std::vector<std::string>{});
}

// The first regular entry of `dir` in the order the directory delivers
// them, which is the order a pass goes through it.
std::string FirstEntry(const fs::path& dir) {
  DIR* stream = opendir(dir.c_str());
  std::string first;
  while (dirent* entry = stream != nullptr ? readdir(stream) : nullptr) {
    if (entry->d_name[0] != '.') {
      first = entry->d_name;
      break;
    }
  }
  if (stream != nullptr) closedir(stream);
  return first;
}

// Waits until the pass has erased `name`, so that a signal sent now lands in
// the middle of it.
bool WaitUntilGone(Session& run, const fs::path& file) {
  const auto deadline = std::chrono::steady_clock::now() + 5s;
  struct stat st {};
  while (lstat(file.c_str(), &st) == 0) {
    run.Screen();  // keeps the terminal from filling up
    if (!run.Running() || std::chrono::steady_clock::now() > deadline) {
      return false;
    }
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// A SIGINT sent while a dangerous-mode pass goes through a large directory.
// Both runs share one directory: the second takes up what the first left.
TEST(InterruptedPass, DangerousModeStopsAtOnce) {
  constexpr unsigned kFiles = 20000;
  TempDir dir;
  const fs::path big = dir.path() / "big";
  NumberedFiles(big, "m%06u.dat", 0, kFiles);

  {
    // Silent: the pass writes nothing, so whatever appears came after the
    // signal.
    Session run({.args = {"-d", "-s", "big/*.dat"}, .cwd = dir.path()});
    ASSERT_TRUE(WaitUntilGone(run, big / FirstEntry(big)));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(3s), 255);
    EXPECT_EQ(run.Screen(), "");
    const std::size_t left = Names(big).size();
    EXPECT_GT(left, 0u) << "the pass ended before the signal came";
    EXPECT_LT(left, kFiles);
  }
  {
    // Listed: each name is on the screen before its file goes, so at most
    // the last name shown may still be there, and no line is cut short.
    const std::vector<std::string> names = Names(big);
    Session run({.args = {"-d", "big/*.dat"}, .cwd = dir.path()});
    ASSERT_TRUE(WaitUntilGone(run, big / FirstEntry(big)));
    run.Signal(SIGINT);
    EXPECT_EQ(run.Wait(3s), 255);
    const std::string& screen = run.Screen();
    EXPECT_TRUE(screen.ends_with("\n")) << screen.substr(screen.size() - 40);
    std::set<std::string> shown;
    for (const std::string& line : Lines(screen)) {
      ASSERT_TRUE(line.starts_with("  deleting m")) << line;
      shown.insert(line.substr(11));
    }
    const std::vector<std::string> now = Names(big);
    const std::set<std::string> left(now.begin(), now.end());
    EXPECT_GT(left.size(), 0u) << "the pass ended before the signal came";
    std::size_t shown_left = 0;
    for (const std::string& name : names) {
      if (!left.contains(name)) {
        EXPECT_TRUE(shown.contains(name)) << name << " deleted unannounced";
      } else if (shown.contains(name)) {
        ++shown_left;
      }
    }
    EXPECT_LE(shown_left, 1u);
  }
}

}  // namespace
}  // namespace e2e::hardening
