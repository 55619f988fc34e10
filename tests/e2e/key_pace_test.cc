// SPDX-License-Identifier: MIT
// Keys at a person's pace, typed as terminals send them: each key its own
// write. Of a burst or a held key only the first key answers; a key that
// comes once the question is on the screen answers it even when the
// program was slow to get there; at a listing's pause every key pages on;
// a paste whose end never comes ends by itself.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "hardening_support.h"
#include "pty_driver.h"
#include "staging.h"

namespace e2e::hardening {
namespace {

// `count` files a.txt, b.txt, ... in `dir`.
std::vector<std::string> Letters(const TempDir& dir, int count) {
  std::vector<std::string> names;
  for (int i = 0; i < count; ++i) {
    names.push_back(std::string(1, static_cast<char>('a' + i)) + ".txt");
    Put(dir.path() / names.back(), "x");
  }
  return names;
}

// Types `key` `count` times, `apart` between writes, at once.
void Repeat(Session& run, const std::string& key, int count,
            std::chrono::milliseconds apart) {
  for (int i = 0; i < count; ++i) {
    run.TypeNow(key);
    std::this_thread::sleep_for(apart);
  }
}

// "yyyy" typed quickly at the first of six questions: one file goes, and
// the run waits at the second question.
TEST(KeyPace, ABurstAnswersOneQuestion) {
  for (const auto apart : {1ms, 8ms, 40ms}) {
    SCOPED_TRACE(std::to_string(apart.count()) + " ms apart");
    TempDir dir;
    const std::vector<std::string> files = Letters(dir, 6);
    Session run({.args = {"*.txt"}, .cwd = dir.path()});
    ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
    run.WaitAsAPerson();
    Repeat(run, "y", 4, apart);
    ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
    run.Type("q");
    EXPECT_EQ(run.Wait(), 5);
    EXPECT_EQ(Names(dir.path()).size(), files.size() - 1) << run.Screen();
    EXPECT_EQ(run.Count(kPrompt), 2u) << run.Screen();
  }
}

// A key held down after its first press: 25 repeats 40 ms apart answer
// nothing, however long they go on.
TEST(KeyPace, AHeldKeysRepeatsAnswerNothing) {
  TempDir dir;
  const std::vector<std::string> files = Letters(dir, 6);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("y");
  Repeat(run, "y", 25, 40ms);
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_EQ(Names(dir.path()).size(), files.size() - 1);
  EXPECT_EQ(run.Count(kPrompt), 2u) << run.Screen();
}

// Held at a listing's pause, a key pages through it at the keyboard's
// repeat rate; its repeats don't answer the question asked after it.
TEST(KeyPace, AHeldKeyPagesOnButDoesNotAnswerAfter) {
  TempDir dir;
  NumberedFiles(dir.path(), "f%u", 10, 40);
  Session run({.args = {"f*"}, .cwd = dir.path(), .rows = 10});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("l");
  ASSERT_TRUE(run.WaitFor(kPausing)) << run.Screen();
  Repeat(run, "y", 30, 40ms);
  ASSERT_TRUE(run.WaitFor("End of List")) << run.Screen();
  ASSERT_TRUE(run.AwaitPrompt(2)) << run.Screen();
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5);
  EXPECT_EQ(Names(dir.path()).size(), 40u);
  EXPECT_EQ(run.Count(kPrompt), 2u) << run.Screen();
}

// A program that is slow to write (every write to the terminal returns
// 0.9 s late) still takes a key typed 0.4 s after the question or the
// pause line is on the screen: nothing typed once it is out is dropped.
TEST(KeyPace, AKeyAfterTheLineIsOutCountsWhenTheProgramIsSlow) {
  if (const std::string why = CannotInject(); !why.empty()) GTEST_SKIP() << why;
  TempDir dir;
  NumberedFiles(dir.path(), "f%u", 10, 30);
  Session run({.args = {"f*"},
               .cwd = dir.path(),
               .rows = 10,
               .env = kTracedEnv,
               .wrapper = Injecting("write:delay_exit=900000", "/dev/tty")});
  ASSERT_TRUE(run.WaitFor(kPrompt, 10s)) << run.Screen();
  std::this_thread::sleep_for(400ms);
  run.TypeNow("l");
  ASSERT_TRUE(run.WaitFor(kPausing, 10s)) << run.Screen();
  std::this_thread::sleep_for(400ms);
  run.TypeNow("\x1b");
  ASSERT_TRUE(run.WaitForCount(kPrompt, 2, 10s)) << run.Screen();
  std::this_thread::sleep_for(400ms);
  run.TypeNow("y");
  ASSERT_TRUE(run.WaitForCount(kPrompt, 3, 10s)) << run.Screen();
  std::this_thread::sleep_for(400ms);
  run.TypeNow("q");
  EXPECT_EQ(run.Wait(20s), 5) << run.Screen();
  EXPECT_EQ(Names(dir.path()).size(), 29u);
}

// A paste whose end marker never comes ends after a second without input:
// what it held answers nothing, and a key typed after it counts.
TEST(KeyPace, APasteWithoutItsEndEndsByItself) {
  TempDir dir;
  const std::vector<std::string> files = Letters(dir, 2);
  Session run({.args = {"*.txt"}, .cwd = dir.path()});
  ASSERT_TRUE(run.AwaitPrompt(1)) << run.Screen();
  run.Type("\x1b[200~yy");
  std::this_thread::sleep_for(2s);
  run.Type("q");
  EXPECT_EQ(run.Wait(), 5) << run.Screen();
  EXPECT_EQ(Names(dir.path()), files);
}

}  // namespace
}  // namespace e2e::hardening
