// SPDX-License-Identifier: MIT
// Keys come only from someone at the keyboard: pasted text never answers,
// the terminal is told to mark pastes only while a key may be awaited, and
// an input that can give no key ends the run without deleting anything.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/time.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"

namespace e2e::hardening {
namespace {

// Bytes typed in one write, then a pause before the next write.
struct Piece {
  std::string bytes;
  std::chrono::milliseconds pause = 10ms;
};

struct Paste {
  const char* label;
  std::vector<Piece> pieces;
};

void PrintTo(const Paste& paste, std::ostream* out) { *out << paste.label; }

const Paste kPastes[] = {
    {"Whole", {{"\x1b[200~yyc\x1b[201~"}}},
    {"ByteGroups", {{"\x1b[200~"}, {"y"}, {"y"}, {"c"}, {"\x1b[201~"}}},
    {"MarkersCut", {{"\x1b[2"}, {"00~y"}, {"yc\x1b[20"}, {"1~"}}},
    // Slower than the wait that tells a lone Esc from a sequence.
    {"Slow",
     {{"\x1b[200~y", 300ms}, {"c", 300ms}, {"y\x1b", 300ms}, {"[201~"}}},
    {"EscEnterQuitCtrlC", {{"\x1b[200~\x1b\rq\x03\x1b[201~"}}},
    {"KeySequences", {{"\x1b[200~\x1b[A\x1b[6~\x1bOP\x1b[3~\x1b[201~"}}},
    {"TwoInARow", {{"\x1b[200~y\x1b[201~\x1b[200~c\x1b[201~"}}},
    {"LongCommand",
     {{"\x1b[200~" + std::string(5000, 'y') + "\rrm -rf *\r\x1b[201~"}}},
};

// The pieces of a paste come as fast as the terminal sends them.
void TypePaste(Session& run, const Paste& paste) {
  for (const Piece& piece : paste.pieces) {
    run.TypeNow(piece.bytes);
    std::this_thread::sleep_for(piece.pause);
  }
}

// The file line and the question on the screen's last line, as written.
std::string LastLine(const std::string& screen) {
  const std::string text = Written(screen);
  return text.substr(text.rfind('\n') + 1);
}

class Pasted : public testing::TestWithParam<Paste> {};

TEST_P(Pasted, NeverAnswersThePrompt) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  const std::string before = run.Screen();

  TypePaste(run, GetParam());
  // A typed "?" shows the answers and asks again: all that may follow the
  // question, had nothing come of the paste.
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(3s), 0);
  EXPECT_EQ(Written(run.Screen().substr(before.size())),
            std::string(kAnswers) + LastLine(before) + "\r\n")
      << testing::PrintToString(run.Screen().substr(before.size()));
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{"a.txt"});
}

TEST_P(Pasted, NeverEndsAListingPause) {
  TempDir dir;
  std::vector<std::string> files;
  for (int i = 10; i < 22; ++i) {
    files.push_back("f" + std::to_string(i) + ".txt");
    Put(dir.path() / files.back(), files.back());
  }
  // Ten rows: the listing pauses after eight of the twelve files.
  Session run({.args = {"*.txt"}, .cwd = dir.path(), .rows = 10});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  const std::string asked = LastLine(run.Screen());
  run.Type("l");
  ASSERT_TRUE(run.WaitFor(kPausing) && run.AwaitKeyRead()) << run.Screen();
  const std::string pausing = run.Screen();

  TypePaste(run, GetParam());
  // A typed "?" only turns the page; at the question it shows the answers
  // and asks again. Had the paste turned the page, the first "?" would
  // show them too; had it ended the listing, there would be no end of it.
  run.Type("?");
  ASSERT_TRUE(run.WaitFor("End of List", 3s, pausing.size())) << run.Screen();
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  // Nothing pasted is left over to answer the question either.
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(3s), 5);
  const std::string after = Written(run.Screen().substr(pausing.size()));
  EXPECT_EQ(run.Count(kPrompt), 3u) << testing::PrintToString(after);
  EXPECT_EQ(run.Count(kLastAnswerLine), 1u) << testing::PrintToString(after);
  EXPECT_EQ(run.Count("End of List"), 1u) << testing::PrintToString(after);
  // After the end of the list: the question, the answers, the question.
  const std::size_t end = after.find("\r\n", after.find("End of List"));
  EXPECT_EQ(after.substr(std::min(end + 2, after.size())),
            asked + std::string(kAnswers) + asked + "\r\n")
      << testing::PrintToString(after);
  EXPECT_EQ(after.find("deleting"), std::string::npos);
  EXPECT_EQ(Names(dir.path()), files);
}

INSTANTIATE_TEST_SUITE_P(Pastes, Pasted, testing::ValuesIn(kPastes),
                         [](const testing::TestParamInfo<Paste>& info) {
                           return info.param.label;
                         });

TEST(PasteMode, OnOnlyOnceAKeyIsAwaited) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  const std::string& screen = run.Screen();
  EXPECT_GT(screen.find(kPasteOn), screen.find(kPrompt));
  run.Type("n");
  EXPECT_EQ(run.Wait(3s), 0);
}

TEST(PasteMode, NeverOnWhenNoKeyIsNeeded) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Session run({.args = {"-d", "a.txt"}, .cwd = dir.path()});
  EXPECT_EQ(run.Wait(3s), 0);
  EXPECT_EQ(run.Screen(), "  deleting a.txt\r\r\n");
}

struct Ending {
  const char* label;
  std::function<void(Session&, const fs::path&)> end;
  int status;
};

void PrintTo(const Ending& ending, std::ostream* out) { *out << ending.label; }

const Ending kEndings[] = {
    {"AnsweredNo", [](Session& run, const fs::path&) { run.Type("n"); }, 0},
    {"Deleted", [](Session& run, const fs::path&) { run.Type("y"); }, 0},
    {"Quit", [](Session& run, const fs::path&) { run.Type("q"); }, 5},
    {"Esc", [](Session& run, const fs::path&) { run.Type("\x1b"); }, 5},
    {"CannotFind",
     [](Session& run, const fs::path& dir) {
       fs::remove(dir / "a.txt");
       run.Type("y");
     },
     6},
    {"Sigterm", [](Session& run, const fs::path&) { run.Signal(SIGTERM); },
     128 + SIGTERM},
    {"Sighup", [](Session& run, const fs::path&) { run.Signal(SIGHUP); },
     128 + SIGHUP},
};

class PasteModeOff : public testing::TestWithParam<Ending> {};

TEST_P(PasteModeOff, BeforeTheRunEnds) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.WaitFor(kPasteOn) && run.AwaitKeyRead()) << run.Screen();
  GetParam().end(run, dir.path());
  EXPECT_EQ(run.Wait(3s), GetParam().status);
  const std::string& screen = run.Screen();
  EXPECT_EQ(run.Count(kPasteOn), 1u);
  EXPECT_EQ(run.Count(kPasteOff), 1u);
  EXPECT_GT(screen.rfind(kPasteOff), screen.rfind(kPasteOn));
}

INSTANTIATE_TEST_SUITE_P(Endings, PasteModeOff, testing::ValuesIn(kEndings),
                         [](const testing::TestParamInfo<Ending>& info) {
                           return info.param.label;
                         });

// Without a terminal a prompt can't get an answer from an input that ends,
// is closed, or holds no answer; the run ends at once, deleting nothing.
// Where the question can't even be written (a pipe nobody reads), the run
// ends there, with the run-time error of the failed write.
struct NoKeys {
  const char* label;
  Options options;
  int status = 5;
};

void PrintTo(const NoKeys& keys, std::ostream* out) { *out << keys.label; }

const NoKeys kNoKeys[] = {
    {"EmptyInput", {.terminal = false}},
    {"ClosedInput", {.terminal = false, .closed_stdin = true}},
    {"NoAnswerInInput", {.terminal = false, .input = "xz\x1b[A\x03\x1a"}},
    {"PastedAnswers", {.terminal = false, .input = "\x1b[200~yyc\x1b[201~"}},
    {"OutputClosed", {.terminal = false, .stdout_closed_pipe = true}, 162},
    {"OutputAndInputClosed",
     {.terminal = false, .closed_stdin = true, .stdout_closed_pipe = true},
     162},
};

double ChildrenCpuSeconds() {
  struct rusage usage {};
  getrusage(RUSAGE_CHILDREN, &usage);
  const auto seconds = [](const struct timeval& t) {
    return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6;
  };
  return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

class NoKeyToRead : public testing::TestWithParam<NoKeys> {};

TEST_P(NoKeyToRead, EndsWithoutHangSpinOrDeletion) {
  TempDir dir;
  Put(dir.path() / "a.txt", "a");
  Put(dir.path() / "b.txt", "b");
  Options options = GetParam().options;
  options.args = {"*.txt"};
  options.cwd = dir.path();
  const double cpu = ChildrenCpuSeconds();
  Session run(options);
  // A hang or a spin would run into the time-out.
  EXPECT_EQ(run.Wait(3s), GetParam().status);
  EXPECT_LT(ChildrenCpuSeconds() - cpu, 0.5);
  EXPECT_EQ(Names(dir.path()), (std::vector<std::string>{"a.txt", "b.txt"}));
  const std::string& output = run.Screen();
  EXPECT_EQ(output.find("deleting"), std::string::npos);
  EXPECT_EQ(output.find('\x1b'), std::string::npos) << "no terminal to switch";
  if (!options.stdout_closed_pipe) {
    EXPECT_NE(output.find(kPrompt), std::string::npos) << output;
  }
}

INSTANTIATE_TEST_SUITE_P(Inputs, NoKeyToRead, testing::ValuesIn(kNoKeys),
                         [](const testing::TestParamInfo<NoKeys>& info) {
                           return info.param.label;
                         });

}  // namespace
}  // namespace e2e::hardening
