// SPDX-License-Identifier: MIT
// The terminal is given back exactly as it was, however the run ends; keys
// are read in single-key mode only while one is awaited; and without a
// terminal keys come from standard input and the run never hangs.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <regex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Polls `done` every millisecond for up to a few seconds.
bool Eventually(const std::function<bool()>& done) {
  const auto deadline = Clock::now() + 5s;
  while (!done()) {
    if (Clock::now() >= deadline) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Each way the run ends gives the terminal back as it was.

TEST(TerminalGivenBack, AfterTheLastFileIsAnswered) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("y");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
}

TEST(TerminalGivenBack, RunsThatNeedNoKeyNeverSwitchIt) {
  const struct {
    const char* what;
    std::vector<std::string> args;
    int status;
  } cases[] = {
      {"no parameters: help", {}, 1},
      {"only options: help", {"-s", "-x"}, 1},
      {"dangerous mode", {"-d", "*.txt"}, 0},
      {"nothing found", {"*.none"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.File("a.txt", 1);
    Session run({.args = c.args, .cwd = dir.path()});
    EXPECT_EQ(run.Wait(), c.status);
    EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
    // Single-key mode switches bracketed paste on as it starts; no trace of
    // it means it never started.
    EXPECT_EQ(run.Screen().find(kPasteOn), std::string::npos);
    EXPECT_EQ(run.Screen().find(kPrompt), std::string::npos);
  }
}

TEST(TerminalGivenBack, AfterQuit) {
  for (const std::string_view key : {"q", "\x1b"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(key)));
    TempDir dir;
    const fs::path file = dir.File("a.txt", 1);
    Session run({.args = {"a.txt"}, .cwd = dir.path()});
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    run.Type(key);
    EXPECT_EQ(run.Wait(), 5);
    EXPECT_TRUE(fs::exists(file));
    EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
  }
}

TEST(TerminalGivenBack, AfterAFileThatCannotBeOpened) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  // Read-only from now on, which refuses the open even for the superuser.
  ASSERT_EQ(chmod(file.c_str(), 0444), 0);
  run.Type("y");
  EXPECT_EQ(run.Wait(), 6);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_NE(run.Screen().find("Cannot find a.txt"), std::string::npos)
      << run.Screen();
  EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
}

TEST(TerminalGivenBack, AfterARunTimeError) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path(), .separate_stdout = true});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  InodeFlag guard(dir.path(), FS_APPEND_FL);
  if (!guard.set()) {
    run.Type("n");
    run.Wait();
    GTEST_SKIP() << "the append-only attribute (chattr +a) can't be set on "
                 << dir.path() << " here";
  }
  run.Type("y");
  const int status = run.Wait();
  EXPECT_EQ(status, 5);
  EXPECT_TRUE(fs::exists(file));
  EXPECT_TRUE(std::regex_match(
      run.Stdout(),
      std::regex("Runtime error 005 at [0-9A-F]{4}:[0-9A-F]{4}\\.\r\n")))
      << testing::PrintToString(run.Stdout());
  EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
}

TEST(TerminalGivenBack, AfterASignalThatEndsTheRun) {
  const struct {
    int sig;
    int status;
  } cases[] = {
      {SIGINT, 255},
      {SIGTERM, 128 + SIGTERM},
      {SIGHUP, 128 + SIGHUP},
      // Last: under an emulator the case is skipped from here on.
      {SIGQUIT, 128 + SIGQUIT},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(strsignal(c.sig));
    if (const std::string why = EmulatorHidesSignal(c.sig); !why.empty()) {
      GTEST_SKIP() << why;
    }
    TempDir dir;
    const fs::path file = dir.File("a.txt", 1);
    Session run({.args = {"a.txt"}, .cwd = dir.path()});
    ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
    const std::string before = run.Screen();
    run.Signal(c.sig);
    EXPECT_EQ(run.Wait(), c.status);
    EXPECT_TRUE(fs::exists(file));
    // Nothing is written after the signal; only the terminal's modes go back.
    EXPECT_EQ(WithoutPasteMarkers(run.Screen().substr(before.size())), "");
    EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
  }
}

// ---------------------------------------------------------------------------
// Single-key mode.

TEST(SingleKeyMode, OnWhileAKeyIsAwaited) {
  TempDir dir;
  dir.File("a.txt", 1);
  dir.File("b.txt", 1);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  const struct termios original = FreshSettings();
  for (std::size_t n = 1; n <= 2; ++n) {
    SCOPED_TRACE(n);
    ASSERT_TRUE(run.AwaitPrompt(n)) << run.Screen();
    const struct termios now = run.Settings();
    EXPECT_EQ(now.c_lflag & (ECHO | ICANON | ISIG), 0u);
    // Enter arrives as 13; Ctrl-S and Ctrl-Q arrive as keys.
    EXPECT_EQ(now.c_iflag & (ICRNL | IXON), 0u);
    // What the program writes is processed as before.
    EXPECT_EQ(now.c_oflag, original.c_oflag);
    EXPECT_EQ(now.c_cflag, original.c_cflag);
    run.Type("n");
  }
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(SameSettings(run.Settings(), original));
}

// Keys typed the moment the question appears must meet single-key mode:
// were the question shown first, such a key could be echoed, and a Ctrl-C
// would end the run. Output paused with Ctrl-S before the run makes that
// order visible: single-key mode takes flow control off and so lets the
// output go on, while a question written before it waits behind the pause.
TEST(SingleKeyMode, OnBeforeTheQuestionIsShown) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  run.Type("\x13");
  const bool shown = run.WaitFor(kPrompt, 3s);
  if (!shown) run.Type("\x11");  // lets the run go on, to end it cleanly
  EXPECT_TRUE(shown) << "the question waited behind Ctrl-S";
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(fs::exists(file));
}

// The program's state letter in /proc: 'S' while it sleeps, 'T' stopped.
char ProcessState(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  const std::size_t end = line.rfind(')');
  return end == std::string::npos || end + 2 >= line.size() ? '?'
                                                            : line[end + 2];
}

// The same order after the first question: a Ctrl-C typed while the
// question is on its way to the screen is a key too. A terminal that is not
// read holds the output; a listing far longer than it holds, in a window
// tall enough for no pause, keeps the program in the middle of writing when
// the Ctrl-C comes. Typed before the question was on the screen, the Ctrl-C
// is then dropped with the other keys typed ahead.
TEST(SingleKeyMode, OnWhileTheQuestionIsWritten) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  NumberedFiles(dir.path(), "f%04u.txt", 1, 3000);
  Session run({.args = {"a.txt", "f*"}, .cwd = dir.path(), .rows = 5000});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("l");
  // Held once it sleeps, not in a key read; nothing is read from the
  // terminal meanwhile.
  int asleep = 0;
  ASSERT_TRUE(Eventually([&] {
    asleep = ProcessState(run.Pid()) == 'S' && !WaitsForInput(run.Pid())
                 ? asleep + 1
                 : 0;
    return asleep >= 20;
  }));
  run.Type("\x03");
  ASSERT_TRUE(run.AwaitPrompt(2, 20s)) << "the Ctrl-C ended the run";
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_TRUE(fs::exists(file));
}

TEST(SingleKeyMode, CtrlCTypedAtTheQuestionIsAKeyThatDoesNothing) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("\x03");
  run.Type("?");  // the answers shown again: the Ctrl-C was read and ignored
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  EXPECT_TRUE(fs::exists(file));
  run.Type("y");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(fs::exists(file));
}

// Runs zapFiles as the foreground job of a small shell of its own, so that a
// stop signal really stops it. (A Session's program leads a session of its
// own: its process group is orphaned, and the system discards stop signals
// sent to those.)
class Job {
 public:
  Job(const fs::path& cwd, const std::vector<std::string>& args) {
    struct winsize size {};
    size.ws_row = 25;
    size.ws_col = 80;
    if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) return;
    int pids[2];
    if (pipe2(pids, O_CLOEXEC) != 0) return;
    shell_ = fork();
    if (shell_ == 0) Shell(cwd, args, pids[1]);
    close(pids[1]);
    if (read(pids[0], &program_, sizeof program_) != sizeof program_) {
      program_ = -1;
    }
    close(pids[0]);
    fcntl(master_, F_SETFL, O_NONBLOCK);
  }

  ~Job() {
    if (program_ > 0 && status_ == -2) kill(program_, SIGKILL);
    if (shell_ > 0 && status_ == -2) {
      kill(shell_, SIGKILL);
      waitpid(shell_, nullptr, 0);
    }
    if (master_ >= 0) close(master_);
    if (slave_ >= 0) close(slave_);
  }

  Job(const Job&) = delete;
  Job& operator=(const Job&) = delete;

  bool Started() const { return program_ > 0; }
  pid_t Program() const { return program_; }

  struct termios Settings() const {
    struct termios now {};
    tcgetattr(slave_, &now);
    return now;
  }

  char State() const { return ProcessState(program_); }

  // Waits until the program reads a key, looking again when output comes
  // (the terminal is set just before the program writes).
  bool AwaitKeyRead() {
    const auto deadline = Clock::now() + 5s;
    while (!ReadsAKey(Settings()) || !WaitsForInput(program_)) {
      if (Clock::now() >= deadline) return false;
      struct pollfd ready = {master_, POLLIN, 0};
      poll(&ready, 1, 5);
      Screen();
    }
    return true;
  }

  const std::string& Screen() {
    char buffer[4096];
    for (;;) {
      const ssize_t got = read(master_, buffer, sizeof buffer);
      if (got <= 0) break;
      screen_.append(buffer, static_cast<std::size_t>(got));
    }
    return screen_;
  }

  bool WaitFor(std::string_view text) {
    return Eventually([&] { return Screen().find(text) != std::string::npos; });
  }

  // Types as a person does: once what is on the screen could be read.
  void Type(std::string_view bytes) {
    std::this_thread::sleep_for(kReadingPause);
    if (write(master_, bytes.data(), bytes.size()) < 0) {
      ADD_FAILURE() << "could not type";
    }
  }

  // The program's exit status as the shell reports it; -1 on time-out.
  int Wait() {
    const bool ended = Eventually([&] {
      Screen();
      int raw = 0;
      if (waitpid(shell_, &raw, WNOHANG) != shell_) return false;
      status_ = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
      return true;
    });
    return ended ? status_ : -1;
  }

 private:
  [[noreturn]] void Shell(const fs::path& cwd,
                          const std::vector<std::string>& args, int report) {
    setsid();
    ioctl(slave_, TIOCSCTTY, 0);
    const pid_t program = fork();
    if (program == 0) {
      // Its own process group, in the foreground, as a shell starts a job.
      sigset_t block;
      sigemptyset(&block);
      sigaddset(&block, SIGTTOU);
      sigprocmask(SIG_BLOCK, &block, nullptr);
      setpgid(0, 0);
      tcsetpgrp(slave_, getpid());
      sigset_t none;
      sigemptyset(&none);
      sigprocmask(SIG_SETMASK, &none, nullptr);
      for (int sig = 1; sig < NSIG; ++sig) signal(sig, SIG_DFL);
      dup2(slave_, 0);
      dup2(slave_, 1);
      dup2(slave_, 2);
      if (chdir(cwd.c_str()) != 0) _exit(126);
      std::vector<std::string> all = ProgramCommand();
      all.insert(all.end(), args.begin(), args.end());
      std::vector<char*> argv;
      for (std::string& a : all) argv.push_back(a.data());
      argv.push_back(nullptr);
      std::string env[] = {"PATH=/usr/bin:/bin", "TERM=xterm", "TZ=UTC0",
                           "LANG=C.UTF-8"};
      std::vector<char*> envp;
      for (std::string& e : env) envp.push_back(e.data());
      envp.push_back(nullptr);
      execve(argv[0], argv.data(), envp.data());
      _exit(127);
    }
    setpgid(program, program);
    if (write(report, &program, sizeof program) != sizeof program) _exit(125);
    close(report);
    int raw = 0;
    while (waitpid(program, &raw, 0) < 0 && errno == EINTR) {
    }
    _exit(WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw));
  }

  int master_ = -1;
  int slave_ = -1;
  pid_t shell_ = -1;
  pid_t program_ = -1;
  int status_ = -2;
  std::string screen_;
};

TEST(SingleKeyMode, GivenBackWhileStoppedAndBackAfterContinue) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Job job(dir.path(), {"a.txt"});
  ASSERT_TRUE(job.Started());
  ASSERT_TRUE(job.WaitFor(kPrompt)) << job.Screen();
  ASSERT_TRUE(job.AwaitKeyRead());
  const struct termios original = FreshSettings();
  // Twice: the second stop must work as the first.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    kill(job.Program(), SIGTSTP);
    ASSERT_TRUE(Eventually([&] { return job.State() == 'T'; }))
        << "state " << job.State();
    EXPECT_TRUE(SameSettings(job.Settings(), original));
    kill(job.Program(), SIGCONT);
    ASSERT_TRUE(job.AwaitKeyRead());
    EXPECT_TRUE(fs::exists(file));
  }
  job.Type("y");
  EXPECT_EQ(job.Wait(), 0);
  EXPECT_FALSE(fs::exists(file));
  EXPECT_TRUE(SameSettings(job.Settings(), original));
}

// Back in the foreground, the question (or the pause line) is written
// again over what the screen may have kept of it, and the run waits on: the
// continue is no key.
TEST(SingleKeyMode, QuestionAndPauseLineWrittenAgainAfterContinue) {
  TempDir dir;
  for (int i = 10; i < 40; ++i) dir.File("f" + std::to_string(i) + ".txt", 1);
  Job job(dir.path(), {"*.txt"});
  ASSERT_TRUE(job.Started());
  ASSERT_TRUE(job.WaitFor(kPrompt)) << job.Screen();
  auto shown = [&] { return Written(job.Screen()); };
  auto appears = [&](const std::string& text) {
    return Eventually([&] { return shown().find(text) != std::string::npos; });
  };
  auto stop_and_continue = [&] {
    ASSERT_TRUE(job.AwaitKeyRead());
    kill(job.Program(), SIGTSTP);
    ASSERT_TRUE(Eventually([&] { return job.State() == 'T'; }));
    kill(job.Program(), SIGCONT);
  };
  const std::string screen = shown();
  const std::size_t end = screen.find(kPrompt) + kPrompt.size();
  const std::size_t begin = screen.rfind('\n', end) + 1;
  const std::string asked = screen.substr(begin, end - begin);

  stop_and_continue();
  EXPECT_TRUE(appears(asked + "\r" + asked)) << shown();

  std::string pause_line = " pausing - press a key ";
  for (int i = 0; i < 9; ++i) pause_line = "\u2500" + pause_line + "\u2500";
  ASSERT_TRUE(job.AwaitKeyRead());
  job.Type("l");
  ASSERT_TRUE(appears(pause_line)) << shown();
  stop_and_continue();
  EXPECT_TRUE(appears(pause_line + "\r" + pause_line)) << shown();
  // Still at the pause: Esc ends the listing there and the question comes
  // again; had the continue turned the page, the list would have ended and
  // the Esc answered the question.
  ASSERT_TRUE(job.AwaitKeyRead());
  job.Type("\x1b");
  EXPECT_TRUE(appears(pause_line + "\r\n" + asked)) << shown();
  EXPECT_EQ(shown().find("End of List"), std::string::npos);
  ASSERT_TRUE(job.AwaitKeyRead());
  job.Type("q");
  EXPECT_EQ(job.Wait(), 5);
  EXPECT_EQ(Names(dir.path()).size(), 30u);
}

// A terminal that says it understands no modes is sent no switches for
// bracketed paste, and the run works as ever.
TEST(SingleKeyMode, NoPasteSwitchesForADumbTerminal) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  dir.File("b.txt", 1);
  Session run({.args = {"*.txt"}, .cwd = dir.path(), .env = {"TERM=dumb"}});
  ASSERT_TRUE(run.AwaitPrompt()) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("y");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(Names(dir.path()).size(), 1u);
  EXPECT_EQ(run.Screen().find("\x1b[?2004"), std::string::npos)
      << testing::PrintToString(run.Screen());
  EXPECT_TRUE(SameSettings(run.Settings(), FreshSettings()));
}

// ---------------------------------------------------------------------------
// Without a terminal.

TEST(NoTerminal, KeysComeFromStandardInputAndItsEndQuits) {
  const struct {
    const char* what;
    std::string input;
    bool closed;
    int status;
    std::size_t kept;   // of the two files
    std::size_t asked;  // questions shown
  } cases[] = {
      {"y and n", "yn", false, 0, 1, 2},
      {"all", "c", false, 0, 0, 1},
      {"keys decoded: Del, PgDn and help first", "\x1b[3~\x1b[6~?yy", false, 0,
       0, 3},
      {"empty input", "", false, 5, 2, 1},
      {"no standard input at all", "", true, 5, 2, 1},
      {"input ends at the second file", "y", false, 5, 1, 2},
      {"input ends after keys that answer nothing", "xz\x1b[A", false, 5, 2, 1},
      {"a lone Esc at the end", "\x1b", false, 5, 2, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    dir.File("a.txt", 1);
    dir.File("b.txt", 1);
    Session run({.args = {"*.txt"},
                 .cwd = dir.path(),
                 .terminal = false,
                 .input = c.input,
                 .closed_stdin = c.closed});
    EXPECT_EQ(run.Wait(5s), c.status);
    EXPECT_EQ(Names(dir.path()).size(), c.kept);
    EXPECT_EQ(run.Count(kPrompt), c.asked) << run.Screen();
  }
}

TEST(NoTerminal, OutputGoesToStandardOutput) {
  TempDir dir;
  dir.File("a.txt", 1);
  Session run(
      {.args = {"a.txt"}, .cwd = dir.path(), .terminal = false, .input = "y"});
  EXPECT_EQ(run.Wait(5s), 0);
  const std::string& out = run.Screen();
  EXPECT_NE(out.find("       a.txt       1  "), std::string::npos) << out;
  EXPECT_NE(out.find(std::string(kPrompt) + "\r\n  deleting a.txt\r\n"),
            std::string::npos)
      << testing::PrintToString(out);
  EXPECT_EQ(out.find(kPasteOn), std::string::npos);
}

}  // namespace
}  // namespace e2e
