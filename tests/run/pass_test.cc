// SPDX-License-Identifier: MIT
// The deletion pass and its prompt on the fake platform: every answer, the
// ends of a run, and files that change between the search and the erase.
#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/console.h"
#include "platform/core/errors.h"
#include "run_support.h"

namespace runtest {
namespace {

struct PassCase {
  const char* name;
  std::vector<std::string> args;
  std::vector<fake::Step> script;
  int status;
  std::vector<std::string> erased;
  std::vector<std::string> transcript;
  // Done to the tree of a.dat, b.dat, c.dat in "." and d.txt in "sub"
  // before the run.
  std::function<void()> stage = nullptr;
  std::string stdout_text = "";
};

void PrintTo(const PassCase& c, std::ostream* out) { *out << c.name; }

std::vector<fake::Step> Then(std::vector<fake::Step> a,
                             const std::vector<fake::Step>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<std::string> kAll = {"./a.dat", "./b.dat", "./c.dat"};

const PassCase kCases[] = {
    {"YesNoEnter",
     {"*.dat"},
     Keys("yn\r"),
     0,
     {"./a.dat"},
     {"ask a.dat", "deleting a.dat", "ask b.dat", "ask c.dat"}},
    {"UpperCaseAnswers",
     {"*.dat"},
     Keys("YNY"),
     0,
     {"./a.dat", "./c.dat"},
     {"ask a.dat", "deleting a.dat", "ask b.dat", "ask c.dat",
      "deleting c.dat"}},
    {"QuitOnTheThirdFile",
     {"*.dat"},
     Keys("yyq"),
     5,
     {"./a.dat", "./b.dat"},
     {"ask a.dat", "deleting a.dat", "ask b.dat", "deleting b.dat",
      "ask c.dat"}},
    {"EscQuits", {"*.dat"}, Keys("\x1b"), 5, {}, {"ask a.dat"}},
    {"QuitUpperCase", {"*.dat"}, Keys("nQ"), 5, {}, {"ask a.dat", "ask b.dat"}},
    // With no keys left the console answers Esc.
    {"KeysRunOut", {"*.dat"}, Keys("n"), 5, {}, {"ask a.dat", "ask b.dat"}},
    {"AllTheRestAcrossSpecs",
     {"*.dat", "sub/*"},
     Keys("nc"),
     0,
     {"./b.dat", "./c.dat", "sub/d.txt"},
     {"ask a.dat", "ask b.dat", "deleting b.dat", "deleting c.dat",
      "deleting d.txt"}},
    {"AllTheRestSilent",
     {"-s", "*.dat", "sub/*"},
     Keys("C"),
     0,
     {"./a.dat", "./b.dat", "./c.dat", "sub/d.txt"},
     {"ask a.dat"}},
    {"HelpThenAnswer",
     {"*.dat"},
     Keys("?y?n\r"),
     0,
     {"./a.dat"},
     {"ask a.dat", "help", "ask a.dat", "deleting a.dat", "ask b.dat", "help",
      "ask b.dat", "ask c.dat"}},
    // Keys that answer nothing, and a key without a character whose code
    // is a letter that answers (PgDn is 81, "Q"; F9 is 67, "C").
    {"KeysThatNeverAnswer",
     {"a.dat"},
     Then({fake::Key('x'), fake::Key(' '), fake::Key(3), fake::Key(0),
           fake::Key(81), fake::Key(0), fake::Key(67)},
          Keys("y")),
     0,
     {"./a.dat"},
     {"ask a.dat", "deleting a.dat"}},
    {"ListThenYesGoesOnAfterTheListedFile",
     {"*.dat", "sub/*"},
     Keys("nlyn\r"),
     0,
     {"./b.dat"},
     {"ask a.dat", "ask b.dat", "start", "list b.dat", "list c.dat",
      "list d.txt", "end", "ask b.dat", "deleting b.dat", "ask c.dat",
      "ask d.txt"}},
    {"Dangerous",
     {"-d", "*.dat", "sub/*"},
     {},
     0,
     {"./a.dat", "./b.dat", "./c.dat", "sub/d.txt"},
     {"deleting a.dat", "deleting b.dat", "deleting c.dat", "deleting d.txt"}},
    {"DangerousSilentWritesNothing", {"-d", "-s", "*"}, {}, 0, kAll, {}},
    {"UnknownOptionThenTheRun",
     {"-x", "-d", "a.dat"},
     {},
     0,
     {"./a.dat"},
     {"unknown", "deleting a.dat"}},
    {"SpecMatchingNothingThenOne",
     {"-d", "*.none", "missing/*", "sub/*"},
     {},
     0,
     {"sub/d.txt"},
     {"deleting d.txt"}},
    // Kept under the first spec, asked about again under the second;
    // deleted under the first, not found again.
    {"TwoSpecsOneFile",
     {"a.dat", "*.dat", "a.dat"},
     Keys("nyn\r"),
     0,
     {"./a.dat"},
     {"ask a.dat", "ask a.dat", "deleting a.dat", "ask b.dat", "ask c.dat"}},
    {"RefusedInDangerousMode",
     {"-d", "*.dat", "sub/*"},
     {},
     6,
     {"./a.dat"},
     {"deleting a.dat", "Cannot find b.dat"},
     [] {
       fake::Update(".", {.name = "b.dat", .refusal = doserror::kRefused});
     }},
    {"ShownFileRemovedBeforeTheAnswer",
     {"*.dat"},
     {fake::Do([] { fake::Remove(".", "a.dat"); }), fake::Key('y')},
     6,
     {},
     {"ask a.dat", "Cannot find a.dat"}},
    {"ShownFileChangedBeforeTheAnswer",
     {"*.dat"},
     {fake::Do([] { fake::Update(".", {.name = "a.dat", .size = 513}); }),
      fake::Key('y')},
     6,
     {},
     {"ask a.dat", "Cannot find a.dat"}},
    {"ShownFileReplacedBeforeTheAnswer",
     {"*.dat"},
     {fake::Do([] { fake::Replace(".", "a.dat"); }), fake::Key('y')},
     6,
     {},
     {"ask a.dat", "Cannot find a.dat"}},
    // Nothing was shown of a file gone before its turn: passed over.
    {"UnseenFileGoneBeforeItsTurn",
     {"-d", "*.dat"},
     {},
     0,
     {"./a.dat", "./c.dat"},
     {"deleting a.dat", "deleting c.dat"},
     [] {
       fake::OnFound([](const std::string& name) {
         if (name == "b.dat") fake::Remove(".", "b.dat");
       });
     }},
    {"UnseenFileGoneAfterAllTheRest",
     {"*.dat"},
     Keys("c"),
     0,
     {"./a.dat", "./c.dat"},
     {"ask a.dat", "deleting a.dat", "deleting c.dat"},
     [] {
       fake::OnFound([](const std::string& name) {
         if (name == "b.dat") fake::Remove(".", "b.dat");
       });
     }},
    // Gone between its check and its erase: nothing was shown of it, so it
    // is gone as asked; a file that was shown is not the file checked any
    // more, and the erase fails.
    {"UnseenFileGoneBeforeItsErase",
     {"-d", "*.dat"},
     {},
     0,
     {"./a.dat", "./c.dat"},
     {"deleting a.dat", "deleting b.dat", "deleting c.dat"},
     [] {
       fake::OnChecked([](const std::string& name) {
         if (name == "b.dat") fake::Remove(".", "b.dat");
       });
     }},
    {"ShownFileGoneBeforeItsErase",
     {"*.dat"},
     Keys("y"),
     2,
     {},
     {"ask a.dat", "deleting a.dat"},
     [] {
       fake::OnChecked([](const std::string& name) {
         if (name == "a.dat") fake::Remove(".", "a.dat");
       });
     },
     "Runtime error 002 at 0001:0002.\r\n"},
    {"EraseRefused",
     {"-d", "*.dat"},
     {},
     5,
     {"./a.dat"},
     {"deleting a.dat", "deleting b.dat"},
     [] {
       fake::Update(".", {.name = "b.dat", .erase_error = doserror::kRefused});
     },
     "Runtime error 005 at 0001:0002.\r\n"},
    {"EraseOnAReadOnlyFileSystem",
     {"a.dat"},
     Keys("y"),
     150,
     {},
     {"ask a.dat", "deleting a.dat"},
     [] {
       fake::Update(".",
                    {.name = "a.dat", .erase_error = doserror::kReadOnlyFs});
     },
     "Runtime error 150 at 0001:0002.\r\n"},
};

class Pass : public testing::TestWithParam<PassCase> {};

TEST_P(Pass, Runs) {
  const PassCase& c = GetParam();
  fake::Reset();
  for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
    fake::Add(".", {.name = name, .size = 512});
  }
  fake::Add(".", {.name = "dir.dat", .regular = false});
  fake::Add(".", {.name = ".hidden.dat"});
  fake::Add("sub", {.name = "d.txt"});
  if (c.stage) c.stage();
  fake::Script(c.script);
  ExpectRun(c.args, {c.status, c.stdout_text, c.erased, c.transcript});
}

INSTANTIATE_TEST_SUITE_P(Fake, Pass, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<PassCase>& info) {
                           return info.param.name;
                         });

// Dangerous mode never reads a key, and after "c" none is read again.
TEST(Pass, KeysReadOnlyWhileAsking) {
  for (const auto& [args, keys, read] : std::vector<
           std::tuple<std::vector<std::string_view>, std::string, unsigned>>{
           {{"-d", "*"}, "", 0}, {{"*"}, "nc", 2}, {{"*"}, "?c", 2}}) {
    fake::Reset();
    for (const char* name : {"a", "b", "c", "d"})
      fake::Add(".", {.name = name});
    fake::Script(Keys(keys));
    EXPECT_EQ(fake::Run(args).status, 0);
    EXPECT_EQ(fake::KeysRead(), read) << keys;
  }
}

// Keys typed ahead of a question, or with the key that answered the last
// one, are dropped by the key read that shows new text: before the first
// question, after an answer, after "?" and after "l". A key that writes
// nothing shows no new line, but the keys typed with it come too close
// after it to answer; keys from a pipe are all read.
TEST(Pass, KeysTypedAheadOfTheQuestionAnswerNothing) {
  const struct {
    const char* what;
    std::vector<fake::Step> script;
    bool terminal;
    std::vector<std::string> dropped;
    std::vector<std::string> erased;
  } cases[] = {
      {"before the first question",
       {fake::Ahead("cd ..\r"), fake::Key('n'), fake::Key('n'), fake::Key('n')},
       true,
       {"cd ..\r"},
       {}},
      {"with an answer",
       {fake::Key('n'), fake::Ahead("yy"), fake::Key('n'), fake::Key('n')},
       true,
       {"yy"},
       {}},
      {"with a help",
       {fake::Key('?'), fake::Ahead("c"), fake::Key('n'), fake::Key('n'),
        fake::Key('n')},
       true,
       {"c"},
       {}},
      {"with a listing",
       {fake::Key('l'), fake::Ahead("y"), fake::Key('n'), fake::Key('n'),
        fake::Key('n')},
       true,
       {"y"},
       {}},
      {"with a key that shows nothing",
       {fake::Key('x'), fake::Ahead("y"), fake::Key('n'), fake::Key('n'),
        fake::Key('n')},
       true,
       {},
       {}},
      {"from a pipe",
       {fake::Key('n'), fake::Ahead("yy")},
       false,
       {},
       {"./b.dat", "./c.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      fake::Add(".", {.name = name});
    }
    fake::SetTerminal(c.terminal);
    fake::Script(c.script);
    EXPECT_EQ(fake::Run({"*.dat"}).status, 0);
    EXPECT_EQ(fake::Dropped(), c.dropped);
    EXPECT_EQ(fake::Erased(), c.erased);
  }
}

// Keys answer at a person's pace: of a burst or a held key's repeats only
// the first key answers, however long they go on, and a key that comes
// before the question could be read answers nothing. Keys at a listing's
// pause page on at any pace, and count for the question after it. From a
// pipe every key is used, at once.
TEST(Pass, KeysAnswerAtAPersonsPace) {
  auto repeats = [](int key, int count, int ms) {
    return std::vector<fake::Step>(static_cast<std::size_t>(count),
                                   fake::KeyAfter(key, ms));
  };
  // "y" at the first question, `count` more `ms` apart, then "n" at a
  // person's pace for each question that may be left.
  auto yes_then = [&](int count, int ms) {
    return Then({fake::Key('y')}, Then(repeats('y', count, ms),
                                       {fake::Key('n'), fake::Key('n')}));
  };
  const struct {
    const char* what;
    std::vector<fake::Step> script;
    bool terminal;
    int status;
    std::vector<std::string> erased;
    const char* shown = "";  // on the screen at the end
  } cases[] = {
      {"a burst 1 ms apart", yes_then(3, 1), true, 0, {"./a.dat"}},
      {"a burst 8 ms apart", yes_then(3, 8), true, 0, {"./a.dat"}},
      {"a held key", yes_then(25, 40), true, 0, {"./a.dat"}},
      {"a key sooner than the question can be read",
       {fake::KeyAfter('y', 50), fake::Key('n'), fake::Key('n'),
        fake::Key('n')},
       true,
       0,
       {}},
      {"keys one after the other",
       {fake::Key('y'), fake::KeyAfter('y', 300), fake::KeyAfter('y', 300)},
       true,
       0,
       {"./a.dat", "./b.dat", "./c.dat"}},
      {"held through a listing, then at its question",
       Then({fake::Key('l')}, Then(repeats('y', 40, 40), {fake::Key('q')})),
       true,
       5,
       {},
       "End of List"},
      {"a burst from a pipe",
       repeats('y', 3, 0),
       false,
       0,
       {"./a.dat", "./b.dat", "./c.dat"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fake::Reset();
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      fake::Add(".", {.name = name});
    }
    fake::SetTerminal(c.terminal);
    fake::SetRows(3);
    fake::Script(c.script);
    EXPECT_EQ(fake::Run({"*.dat"}).status, c.status);
    EXPECT_EQ(fake::Erased(), c.erased);
    EXPECT_NE(fake::Screen().find(c.shown), std::string::npos);
  }
}

// An erase looks at the name again where the program may have waited since
// the check: after a question (its line end goes out after the check) and
// after a report line. Silent runs that ask nothing more look at no name
// twice.
TEST(Pass, LooksAgainAfterAskingOrReporting) {
  const std::vector<std::string> none;
  for (const auto& [args, keys, again] :
       std::vector<std::tuple<std::vector<std::string_view>, std::string,
                              std::vector<std::string>>>{
           {{"-d", "-s", "*.dat", "sub/*"}, "", none},
           {{"-d", "*.dat"}, "", kAll},
           {{"-s", "*.dat"}, "yyy", kAll},
           {{"-s", "*.dat", "sub/*"}, "nc", {kAll[1]}},
           {{"*.dat", "sub/*"}, "nc", {kAll[1], kAll[2], "sub/d.txt"}}}) {
    fake::Reset();
    for (const char* name : {"a.dat", "b.dat", "c.dat"}) {
      fake::Add(".", {.name = name});
    }
    fake::Add("sub", {.name = "d.txt"});
    fake::Script(Keys(keys));
    EXPECT_EQ(fake::Run(args).status, 0);
    EXPECT_EQ(fake::LookedAgain(), again) << keys;
  }
}

// Continued after a stop while the question waits: the file line and the
// question are written again, from the start of the line, and the prompt
// still waits for its answer.
TEST(Pass, ContinuedWhileAsking) {
  fake::Reset();
  fake::Add(".", {.name = "a.dat", .size = 7});
  fake::Script({fake::Key(0), fake::Key(kKeyContinued), fake::Key('n')});
  EXPECT_EQ(fake::Run({"*.dat"}).status, 0);
  const std::vector<std::string> lines = fake::Lines();
  ASSERT_EQ(lines.size(), 1u);
  const std::size_t redraw = lines[0].find('\r');
  ASSERT_NE(redraw, std::string::npos) << lines[0];
  EXPECT_EQ(lines[0].substr(0, redraw), lines[0].substr(redraw + 1));
  EXPECT_TRUE(lines[0].ends_with(kPromptText));
  EXPECT_EQ(fake::Erased(), std::vector<std::string>{});
}

}  // namespace
}  // namespace runtest
