// SPDX-License-Identifier: MIT
// The remaining-files listing on the fake platform: from the current file
// across later specs, page by page at every window height, and what the
// keys at a pause do.
#include "run/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "fake/fake_platform.h"
#include "platform/console.h"
#include "run_support.h"

namespace runtest {
namespace {

std::string Numbered(char letter, int n) {
  char name[16];
  std::snprintf(name, sizeof name, "%c%02d", letter, n);
  return name;
}

// a01 ... a30 in ".", b01 ... b20 in "sub"; the specs "*" and "sub/*" and
// one of a directory that isn't there.
const std::vector<std::string_view> kArgs = {"*", "none/*", "sub/*"};

void Stage() {
  fake::Reset();
  for (int i = 1; i <= 30; ++i) fake::Add(".", {.name = Numbered('a', i)});
  for (int i = 1; i <= 20; ++i) fake::Add("sub", {.name = Numbered('b', i)});
}

// The files the listing shows when the prompt asks about a05.
std::vector<std::string> Listed() {
  std::vector<std::string> names;
  for (int i = 5; i <= 30; ++i) names.push_back(Numbered('a', i));
  for (int i = 1; i <= 20; ++i) names.push_back(Numbered('b', i));
  return names;
}

class ListingPages : public testing::TestWithParam<unsigned> {};

// The empty line and the start line fill the first two rows, so the first
// page holds rows - 2 file lines; after a pause its line is the first row,
// so every later page holds rows - 1. A pause comes before the end line
// even when the files run out exactly at the end of a page.
TEST_P(ListingPages, PauseAfterEveryScreenful) {
  const unsigned rows = GetParam();
  Stage();
  fake::SetRows(rows);
  std::vector<std::string> expected = {"ask a01", "ask a02", "ask a03",
                                       "ask a04", "ask a05", "start"};
  unsigned room = rows - 2, pauses = 0;
  for (const std::string& name : Listed()) {
    expected.push_back("list " + name);
    if (--room == 0) {
      expected.push_back("pause");
      ++pauses;
      room = rows - 1;
    }
  }
  expected.push_back("end");
  expected.push_back("ask a05");
  std::vector<fake::Step> script = Keys("nnnnl");
  for (unsigned i = 0; i < pauses; ++i) script.push_back(fake::Key(' '));
  script.push_back(fake::Key('q'));
  fake::Script(script);

  EXPECT_EQ(fake::Run(kArgs).status, 5);
  EXPECT_EQ(Transcript(), expected);
  EXPECT_EQ(fake::KeysRead(), 6 + pauses);
}

INSTANTIATE_TEST_SUITE_P(Fake, ListingPages, testing::Range(3u, 51u),
                         [](const testing::TestParamInfo<unsigned>& info) {
                           return std::to_string(info.param) + "Rows";
                         });

// What a key at the first pause (after 8 files on 10 rows) does, and what
// the prompt is left with.
struct PauseCase {
  const char* name;
  std::vector<fake::Step> at_pause;
  bool listing_goes_on;
};

void PrintTo(const PauseCase& c, std::ostream* out) { *out << c.name; }

const PauseCase kPauseCases[] = {
    {"Space", {fake::Key(' ')}, true},
    {"LetterThatAnswersAtThePrompt", {fake::Key('y')}, true},
    // Esc ends the listing: no more files, no end line.
    {"Esc", {fake::Key(27)}, false},
    // A key without a character is read whole: its code (PgDn, 81, is "Q")
    // is not left over to answer the prompt.
    {"KeyWithoutCharacter", {fake::Key(0), fake::Key(81)}, true},
};

class ListingPause : public testing::TestWithParam<PauseCase> {};

TEST_P(ListingPause, KeyAtThePause) {
  const PauseCase& c = GetParam();
  Stage();
  fake::SetRows(10);
  std::vector<fake::Step> script = Keys("nnnnl");
  script.insert(script.end(), c.at_pause.begin(), c.at_pause.end());
  // Enough keys for the later pauses, then the answer: yes.
  for (int i = 0; i < 6; ++i) script.push_back(fake::Key(' '));
  script.push_back(fake::Key('y'));
  script.push_back(fake::Key(27));
  fake::Script(script);

  EXPECT_EQ(fake::Run(kArgs).status, 5);
  const std::vector<std::string> transcript = Transcript();
  const std::vector<std::string> listed(transcript.begin() + 6,
                                        transcript.end());
  ASSERT_GE(listed.size(), 9u);
  EXPECT_EQ(listed[7], "list a12");
  EXPECT_EQ(listed[8], "pause");
  if (c.listing_goes_on) {
    EXPECT_EQ(listed[9], "list a13");
    EXPECT_NE(std::find(listed.begin(), listed.end(), "end"), listed.end());
  } else {
    EXPECT_EQ(listed[9], "ask a05");
    EXPECT_EQ(std::find(listed.begin(), listed.end(), "end"), listed.end());
  }
  // The prompt was asked again and answered: a05 is deleted, and the pass
  // went on with the file after it.
  EXPECT_EQ(fake::Erased(), std::vector<std::string>{"./a05"});
  EXPECT_EQ(transcript.back(), "ask a06");
}

INSTANTIATE_TEST_SUITE_P(Fake, ListingPause, testing::ValuesIn(kPauseCases),
                         [](const testing::TestParamInfo<PauseCase>& info) {
                           return info.param.name;
                         });

// The last file of the last spec: the listing holds it alone.
TEST(Listing, LastFileAlone) {
  Stage();
  std::vector<fake::Step> script = Keys(std::string(49, 'n'));
  script.push_back(fake::Key('l'));
  script.push_back(fake::Key('n'));
  fake::Script(script);
  EXPECT_EQ(fake::Run(kArgs).status, 0);
  const std::vector<std::string> transcript = Transcript();
  ASSERT_GE(transcript.size(), 5u);
  EXPECT_EQ(std::vector<std::string>(transcript.end() - 5, transcript.end()),
            (std::vector<std::string>{"ask b20", "start", "list b20", "end",
                                      "ask b20"}));
}

// Columns of a line of the screen: every character here takes one.
std::size_t Columns(std::string_view line) {
  std::size_t columns = 0;
  for (const char c : line) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++columns;
  }
  return columns;
}

// The window changes between pauses, and lines may be wider than it: at
// every pause, all the rows written since the last one the user saw (the
// question's row, or the previous pause line) are still on the screen, so
// nothing scrolls away unseen; and every page shows a file line.
struct Window {
  unsigned rows, cols;
  unsigned later_rows;  // the window after the first pause
};

void PrintTo(const Window& w, std::ostream* out) {
  *out << w.rows << "x" << w.cols << ", then " << w.later_rows << " rows";
}

class ListingWindows : public testing::TestWithParam<Window> {};

TEST_P(ListingWindows, NothingScrollsAwayUnseen) {
  const Window w = GetParam();
  Stage();
  fake::SetRows(w.rows);
  fake::SetCols(w.cols);
  std::vector<fake::Step> script = Keys("nnnnl");
  script.push_back(fake::Do([w] { fake::SetRows(w.later_rows); }));
  for (int i = 0; i < 60; ++i) script.push_back(fake::Key(' '));
  script.push_back(fake::Key('q'));
  fake::Script(script);
  EXPECT_EQ(fake::Run(kArgs).status, 5);

  const std::vector<std::string> lines = fake::Lines();
  std::size_t at = 0;
  while (at < lines.size() &&
         lines[at].find(" Start of List ") == std::string::npos) {
    ++at;
  }
  ASSERT_LT(at, lines.size());
  unsigned rows = w.rows, unseen = 0, files = 0, pauses = 0;
  bool ended = false;
  for (; at < lines.size() && !ended; ++at) {
    const std::string& line = lines[at];
    unseen += std::max<std::size_t>(1, (Columns(line) + w.cols - 1) / w.cols);
    const bool box = line.find(" pausing") != std::string::npos ||
                     line.find(" End of List ") != std::string::npos ||
                     line.find(" Start of List ") != std::string::npos;
    // A box line is cut to a narrower window: it never wraps.
    if (box) {
      EXPECT_LE(Columns(line), std::min(w.cols, 41u)) << line;
    }
    if (line.find(" pausing") != std::string::npos) {
      EXPECT_LE(unseen, rows) << "pause " << pauses;
      EXPECT_GT(files, 0u) << "a page without a file line, pause " << pauses;
      unseen = files = 0;
      rows = w.later_rows;
      ++pauses;
    } else if (line.find(" End of List ") != std::string::npos) {
      EXPECT_LE(unseen, rows + 1) << "the end line";
      ended = true;
    } else {
      ++files;
    }
  }
  EXPECT_TRUE(ended);
  EXPECT_GT(pauses, 0u);
}

INSTANTIATE_TEST_SUITE_P(Fake, ListingWindows,
                         testing::Values(Window{10, 40, 10}, Window{10, 41, 10},
                                         Window{25, 40, 25}, Window{12, 20, 12},
                                         Window{24, 80, 10}, Window{10, 80, 30},
                                         Window{6, 30, 6}, Window{25, 80, 25}),
                         [](const testing::TestParamInfo<Window>& info) {
                           return std::to_string(info.param.rows) + "x" +
                                  std::to_string(info.param.cols) + "Then" +
                                  std::to_string(info.param.later_rows);
                         });

// Continued after a stop while the pause waits: the pause line is written
// again and the listing still waits there; the next key turns the page.
TEST(Listing, ContinuedAtAPause) {
  Stage();
  fake::SetRows(10);
  std::vector<fake::Step> script = Keys("nnnnl");
  script.push_back(fake::Key(0));
  script.push_back(fake::Key(kKeyContinued));
  script.push_back(fake::Key(27));
  script.push_back(fake::Key('q'));
  fake::Script(script);
  EXPECT_EQ(fake::Run(kArgs).status, 5);
  const std::vector<std::string> transcript = Transcript();
  const std::string pause = BoxLine(9, " pausing - press a key ", 9, true);
  EXPECT_NE(fake::Screen().find(pause + "\r" + pause + "\r\n"),
            std::string::npos)
      << fake::Screen();
  // Esc after the continue still ends the listing at its first pause.
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "pause"), 1);
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "end"), 0);
}

// At a pause, keys typed with the one that turned the page came before the
// next pause line was on the screen, and are dropped there; those typed with
// the key that ends the listing are dropped at the question.
TEST(ListingPause, KeysTypedWithAPageKeyAreDropped) {
  Stage();
  fake::SetRows(10);
  fake::Script({fake::Key('l'), fake::Ahead("y"), fake::Key(' '),
                fake::Ahead("yy"), fake::Key(' '), fake::Ahead("c"),
                fake::Key(27), fake::Ahead("y"), fake::Key('q')});
  EXPECT_EQ(fake::Run(kArgs).status, 5);
  EXPECT_EQ(fake::Dropped(), (std::vector<std::string>{"y", "yy", "c", "y"}));
  const std::vector<std::string> transcript = Transcript();
  EXPECT_EQ(std::count(transcript.begin(), transcript.end(), "pause"), 3);
  EXPECT_EQ(transcript.back(), "ask a01");
  EXPECT_EQ(fake::Erased(), std::vector<std::string>{});
}

}  // namespace
}  // namespace runtest
