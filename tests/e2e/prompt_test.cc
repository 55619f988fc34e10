// SPDX-License-Identifier: MIT
// The file line and the question at a real terminal: what is shown, which
// keys answer, and which never do.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pty_driver.h"

namespace e2e {
namespace {

namespace fs = std::filesystem;

// Position of the n-th question in `text`, npos when there are fewer.
std::size_t NthQuestion(const std::string& text, std::size_t n) {
  std::size_t at = std::string::npos;
  for (std::size_t i = 0; i < n; ++i) {
    at = text.find(kPrompt, at == std::string::npos ? 0 : at + 1);
    if (at == std::string::npos) break;
  }
  return at;
}

// The file line in front of the n-th question.
std::string FileLineOf(Session& run, std::size_t n) {
  const std::string text = Written(run.Screen());
  const std::size_t at = NthQuestion(text, n);
  if (at == std::string::npos) return {};
  const std::size_t start = text.rfind('\n', at);
  return text.substr(start == std::string::npos ? 0 : start + 1,
                     at - (start == std::string::npos ? 0 : start + 1));
}

// Which of `names` the n-th question is about; empty when none.
std::string AskedAbout(Session& run, std::size_t n,
                       const std::vector<std::string>& names) {
  const std::string line = FileLineOf(run, n);
  for (const std::string& name : names) {
    if (line.find(" " + name + " ") != std::string::npos ||
        line.starts_with(name + " ")) {
      return name;
    }
  }
  return {};
}

// What was written after the n-th question.
std::string AfterQuestion(Session& run, std::size_t n) {
  const std::string text = Written(run.Screen());
  const std::size_t at = NthQuestion(text, n);
  return at == std::string::npos ? std::string()
                                 : text.substr(at + kPrompt.size());
}

std::time_t Utc(int year, int month, int day, int hour, int min, int sec) {
  struct tm when {};
  when.tm_year = year - 1900;
  when.tm_mon = month - 1;
  when.tm_mday = day;
  when.tm_hour = hour;
  when.tm_min = min;
  when.tm_sec = sec;
  return timegm(&when);
}

void SetModified(const fs::path& file, std::time_t when) {
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(utimensat(AT_FDCWD, file.c_str(), times, 0), 0) << file;
}

// ---------------------------------------------------------------------------
// The line shown for a file.

TEST(PromptLine, FileLineThenQuestionOnOneLine) {
  TempDir dir;
  SetModified(dir.File("README", 512), Utc(1980, 3, 5, 9, 7, 2));
  Session run({.args = {"README"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  EXPECT_EQ(FileLineOf(run, 1), "      README     512  05/03/1980 09:07:02 ");
  // Nothing but the file line comes before the question.
  EXPECT_TRUE(Written(run.Screen())
                  .starts_with("      README     512  05/03/1980 09:07:02  : "
                               "delete (y/N/q/c/l/?) "));
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
}

TEST(PromptLine, LocalTimeOfTheLastChange) {
  const struct {
    const char* tz;
    std::time_t when;
    std::string_view shown;
  } cases[] = {
      {"TZ=UTC0", Utc(1980, 3, 5, 9, 7, 2), "05/03/1980 09:07:02"},
      {"TZ=UTC0", Utc(1980, 1, 1, 0, 0, 0), "01/01/1980 00:00:00"},
      {"TZ=EST5", Utc(1980, 3, 5, 9, 7, 2), "05/03/1980 04:07:02"},
      // Local time moves the date back over a year's end.
      {"TZ=EST5", Utc(2000, 1, 1, 3, 0, 0), "31/12/1999 22:00:00"},
      {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", Utc(2021, 1, 15, 12, 0, 0),
       "15/01/2021 13:00:00"},
      {"TZ=CET-1CEST,M3.5.0,M10.5.0/3", Utc(2021, 7, 1, 12, 0, 0),
       "01/07/2021 14:00:00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.tz << " " << c.shown);
    TempDir dir;
    SetModified(dir.File("a.txt", 3), c.when);
    Session run({.args = {"a.txt"}, .cwd = dir.path(), .env = {c.tz}});
    ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
    EXPECT_EQ(FileLineOf(run, 1),
              "       a.txt       3  " + std::string(c.shown) + " ");
    run.Type("n");
    EXPECT_EQ(run.Wait(), 0);
  }
}

TEST(PromptLine, SizeOfA3GiBSparseFileIsShownWhole) {
  TempDir dir;
  const fs::path file = dir.File("big.iso");
  if (truncate(file.c_str(), 3221225472LL) != 0) {
    GTEST_SKIP() << "no 3 GiB sparse file can be made in " << dir.path();
  }
  SetModified(file, Utc(1980, 3, 5, 9, 7, 2));
  Session run({.args = {"big.iso"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  EXPECT_EQ(FileLineOf(run, 1), "    big.iso 3221225472  05/03/1980 09:07:02 ");
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(fs::exists(file));
}

TEST(PromptLine, NamesAreShownSafelyAndTheRealNameIsErased) {
  const struct {
    std::string name;
    std::string_view line;  // up to the size
  } cases[] = {
      {"caf\xc3\xa9.txt", "    caf\xc3\xa9.txt"},
      {"a\x1b[2Jb", " a\\u001B[2Jb"},
      {"x\ny", "    x\\u000Ay"},
      {"x\r      fake", "x\\u000D      fake"},
      {"\xff\xfe.txt", "\\xFF\\xFE.txt"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.name));
    TempDir dir;
    const fs::path file = dir.File(c.name, 4);
    SetModified(file, Utc(1980, 3, 5, 9, 7, 2));
    Session run({.args = {c.name}, .cwd = dir.path()});
    ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
    EXPECT_EQ(FileLineOf(run, 1),
              std::string(c.line) + "       4  05/03/1980 09:07:02 ");
    run.Type("y");
    EXPECT_EQ(run.Wait(), 0);
    EXPECT_FALSE(fs::exists(file));
    const std::string shown(c.line.substr(c.line.find_first_not_of(' ')));
    EXPECT_EQ(AfterQuestion(run, 1), "\r\n  deleting " + shown + "\r\n");
  }
}

// ---------------------------------------------------------------------------
// The answers.

// Esc counts once the short wait for the rest of a sequence is over.
TEST(PromptAnswers, EachAnswerKeyInEitherCase) {
  const struct {
    std::string_view key;
    bool deleted;
    int status;
  } cases[] = {
      {"y", true, 0},   {"Y", true, 0},  {"n", false, 0}, {"N", false, 0},
      {"\r", false, 0}, {"q", false, 5}, {"Q", false, 5}, {"\x1b", false, 5},
      {"c", true, 0},   {"C", true, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::PrintToString(std::string(c.key)));
    TempDir dir;
    const fs::path file = dir.File("a.txt", 1);
    Session run({.args = {"a.txt"}, .cwd = dir.path()});
    ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
    run.Type(c.key);
    EXPECT_EQ(run.Wait(), c.status);
    EXPECT_EQ(fs::exists(file), !c.deleted);
    // A line end after the answer; the key itself is never shown.
    EXPECT_EQ(AfterQuestion(run, 1),
              c.deleted ? "\r\n  deleting a.txt\r\n" : "\r\n");
  }
}

TEST(PromptAnswers, QuitKeepsThisAndLaterFilesAndEarlierDeletions) {
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt", "d.txt"};
  for (const std::string& name : names) dir.File(name, 1);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  std::vector<std::string> asked;
  for (const std::string_view key : {"y", "Y", "q"}) {
    ASSERT_TRUE(run.AwaitPrompt(asked.size() + 1)) << run.Screen();
    asked.push_back(AskedAbout(run, asked.size() + 1, names));
    run.Type(key);
  }
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_EQ(run.Count(kPrompt), 3u);
  EXPECT_FALSE(fs::exists(dir.path() / asked[0]));
  EXPECT_FALSE(fs::exists(dir.path() / asked[1]));
  EXPECT_TRUE(fs::exists(dir.path() / asked[2]));
  EXPECT_EQ(Names(dir.path()).size(), 2u);
  EXPECT_EQ(run.Count("  deleting "), 2u);
}

TEST(PromptAnswers, AllDeletesTheRestWithoutAskingAcrossLaterPatterns) {
  TempDir dir;
  const std::vector<std::string> first = {"p.a", "q.a", "r.a"};
  const std::vector<std::string> second = {"p.b", "q.b"};
  for (const std::string& name : first) dir.File(name, 1);
  for (const std::string& name : second) dir.File(name, 1);
  Session run({.args = {"*.a", "*.b"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  const std::string kept = AskedAbout(run, 1, first);
  run.Type("n");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("c");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Count(kPrompt), 2u);
  EXPECT_EQ(Names(dir.path()), std::vector<std::string>{kept});
  const std::string text = Written(run.Screen());
  for (const std::vector<std::string>& names : {first, second}) {
    for (const std::string& name : names) {
      if (name == kept) continue;
      EXPECT_NE(text.find("\r\n  deleting " + name + "\r\n"), std::string::npos)
          << name;
    }
  }
  EXPECT_EQ(run.Count("  deleting "), 4u);
}

TEST(PromptAnswers, HelpListsTheAnswersThenAsksAgain) {
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt"};
  for (const std::string& name : names) dir.File(name, 1);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  const std::string first = AskedAbout(run, 1, names);
  run.Type("y");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  const std::string line = FileLineOf(run, 2);
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  const std::string help(kAnswers);
  EXPECT_EQ(AfterQuestion(run, 2), help + line + std::string(kPrompt));
  // Any number of times; the file waits for its answer.
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(4)) << run.Screen();
  EXPECT_EQ(AfterQuestion(run, 3), help + line + std::string(kPrompt));
  EXPECT_EQ(Names(dir.path()).size(), 1u);
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_FALSE(fs::exists(dir.path() / first));
  EXPECT_EQ(Names(dir.path()).size(), 1u);
  EXPECT_EQ(AfterQuestion(run, 4), "\r\n");
}

// ---------------------------------------------------------------------------
// Keys typed ahead of the question on the screen answer nothing.

// Typed while the shell is still busy in front of the program: a command
// and its Enter, and letters that would answer ("c" is all the rest, "y"
// yes). The "?" typed at the question shows the answers: nothing before it
// answered.
TEST(TypeAhead, KeysTypedBeforeTheFirstQuestionAnswerNothing) {
  TempDir dir;
  const std::vector<std::string> names = {"t1.x", "t2.x"};
  for (const std::string& name : names) dir.File(name, 1);
  Session run({.args = {"t?.x"},
               .cwd = dir.path(),
               .wrapper = {"/bin/sh", "-c", "sleep 1.5; exec \"$@\"", "sh"}});
  run.Type("cd ..\r");
  run.Type("clear yes");
  // Echoed by the terminal, so typed before the program ran.
  ASSERT_TRUE(run.WaitFor("clear yes", 1s)) << run.Screen();
  ASSERT_EQ(run.Count(kPrompt), 0u) << "the program ran before the keys";
  ASSERT_TRUE(run.AwaitPrompt(1, 10s)) << run.Screen();
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  EXPECT_TRUE(AfterQuestion(run, 1).starts_with("\r\n y - yes"));
  EXPECT_EQ(Names(dir.path()), names);
  run.Type("n");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(Names(dir.path()), names);
}

// Keys typed at once answer the question on the screen when they came, and
// no later one.
TEST(TypeAhead, ABurstAnswersOnlyTheQuestionOnTheScreen) {
  TempDir dir;
  const std::vector<std::string> names = {"a.txt", "b.txt", "c.txt"};
  for (const std::string& name : names) dir.File(name, 1);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("nyy");
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("?");
  ASSERT_TRUE(run.AwaitPrompt(3)) << run.Screen();
  EXPECT_EQ(Names(dir.path()), names);
  // The same after the answers were shown: "y" answers, "y" and "c" came
  // before the next question.
  run.Type("yyc");
  ASSERT_TRUE(run.AwaitPrompt(4)) << run.Screen();
  const std::string second = AskedAbout(run, 2, names);
  EXPECT_FALSE(fs::exists(dir.path() / second));
  EXPECT_EQ(Names(dir.path()).size(), 2u);
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_EQ(run.Count(kPrompt), 4u) << run.Screen();
  EXPECT_EQ(Names(dir.path()).size(), 2u);
}

// ---------------------------------------------------------------------------
// Keys that must never answer.

struct Typed {
  const char* what;
  std::string_view bytes;
  std::size_t split = 0;  // typed in two writes at this byte, when not 0
};

// Types each key at the question of a lone file; after each, "?" must show
// the answers again, which proves that the key was taken whole and answered
// nothing. At the end "n" keeps the file.
void ExpectNoAnswer(const std::vector<Typed>& keys) {
  TempDir dir;
  const fs::path file = dir.File("a.txt", 1);
  Session run({.args = {"a.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  std::size_t questions = 1;
  for (const Typed& key : keys) {
    SCOPED_TRACE(key.what);
    if (key.split == 0) {
      run.Type(key.bytes);
    } else {
      run.Type(key.bytes.substr(0, key.split));
      std::this_thread::sleep_for(10ms);
      run.Type(key.bytes.substr(key.split));
    }
    run.Type("?");
    ++questions;
    ASSERT_TRUE(run.AwaitPrompt(questions))
        << testing::PrintToString(Written(run.Screen()));
    ASSERT_TRUE(fs::exists(file));
    // Nothing but the answer list and the question again.
    EXPECT_TRUE(AfterQuestion(run, questions - 1).starts_with("\r\n y - yes"));
  }
  run.Type("n");
  EXPECT_EQ(run.Wait(), 0);
  EXPECT_TRUE(fs::exists(file));
}

TEST(PromptIgnores, KeysWithoutACharacter) {
  ExpectNoAnswer({
      {"Up (CSI)", "\x1b[A"},
      {"Down (CSI)", "\x1b[B"},
      {"Right (CSI, final C)", "\x1b[C"},
      {"Left (CSI)", "\x1b[D"},
      {"Up (SS3)", "\x1bOA"},
      {"Right (SS3, final C)", "\x1bOC"},
      {"Home", "\x1b[H"},
      {"End", "\x1b[F"},
      {"Home (vt)", "\x1b[1~"},
      {"Ins", "\x1b[2~"},
      {"Del, code 83 'S'", "\x1b[3~"},
      {"PgUp", "\x1b[5~"},
      {"PgDn, code 81 'Q'", "\x1b[6~"},
      {"F1 (SS3)", "\x1bOP"},
      {"F2 (SS3, final Q)", "\x1bOQ"},
      {"F5", "\x1b[15~"},
      {"F9, code 67 'C'", "\x1b[20~"},
      {"F10", "\x1b[21~"},
      {"F12", "\x1b[24~"},
      {"Ctrl+Right", "\x1b[1;5C"},
      {"Ctrl+PgDn", "\x1b[6;5~"},
      {"Shift+Tab", "\x1b[Z"},
      {"F1 (linux console)", "\x1b[[A"},
      {"F3 (linux console, final C)", "\x1b[[C"},
      {"Shift+Del (rxvt)", "\x1b[3$"},
      {"unknown sequence", "\x1b[99;99y"},
      {"Alt+y", "\x1by"},
      {"Alt+Y", "\x1bY"},
      {"Alt+n", "\x1bn"},
      {"Alt+c",
       "\x1b"
       "c"},
      {"Alt+q", "\x1bq"},
      {"Alt+Enter", "\x1b\r"},
      {"PgDn split", "\x1b[6~", 3},
      {"F9 split", "\x1b[20~", 4},
      {"Up split after the introducer", "\x1b[A", 2},
  });
}

TEST(PromptIgnores, CharactersThatAreNoAnswer) {
  ExpectNoAnswer({
      {"Ctrl-C", "\x03"},
      {"Ctrl-Z", "\x1a"},
      {"Ctrl-\\", "\x1c"},
      {"Ctrl-D", "\x04"},
      {"Ctrl-S", "\x13"},
      {"Ctrl-Q", "\x11"},
      {"Ctrl-H", "\x08"},
      {"Ctrl-J (LF, not Enter)", "\n"},
      {"Ctrl-Y", "\x19"},
      {"Tab", "\t"},
      {"Backspace", "\x7f"},
      {"space", " "},
      {"digits", "0123456789"},
      {"other letters", "abdeABDEmxzMXZ"},
      {"punctuation", "!/-+.[]~"},
      {"e acute", "\xc3\xa9"},
      {"capital N with tilde", "\xc3\x91"},
      {"a lone UTF-8 lead byte", "\xc3"},
      {"euro sign", "\xe2\x82\xac"},
  });
}

TEST(PromptIgnores, PastedText) {
  ExpectNoAnswer({
      {"pasted yyyy", "\x1b[200~yyyy\x1b[201~"},
      {"pasted answers and Enter", "\x1b[200~c\rq\x1b\x1b[201~"},
      {"pasted keys", "\x1b[200~\x1b[6~\x1b[A\x1b[201~"},
      {"paste in two pieces", "\x1b[200~yy\r\x1b[201~", 8},
      {"end marker split", "\x1b[200~y\x1b[201~", 10},
      {"a stray end marker", "\x1b[201~"},
  });
}

}  // namespace
}  // namespace e2e
