// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "platform/console.h"
#include "platform/core/text.h"

namespace {

constexpr std::string_view kBox = "\xE2\x94\x80";  // U+2500

std::string Repeat(std::string_view piece, unsigned times) {
  std::string out;
  for (unsigned i = 0; i < times; ++i) {
    out.append(piece);
  }
  return out;
}

struct BoxCase {
  unsigned left;
  std::string_view text;
  unsigned right;
};

// The start, pause and end lines of the listing.
constexpr BoxCase kBoxLines[] = {
    {13, " Start of List ", 13},
    {9, " pausing - press a key ", 9},
    {14, " End of List ", 14},
};

TEST(BoxLine, ListingLinesAreFortyOneColumnsInEitherCharacterSet) {
  for (const BoxCase& c : kBoxLines) {
    SCOPED_TRACE(c.text);
    const std::string utf8 = BoxLine(c.left, c.text, c.right, true);
    EXPECT_EQ(utf8, Repeat(kBox, c.left) + std::string(c.text) +
                        Repeat(kBox, c.right));
    EXPECT_EQ(DisplayWidth(utf8, true), 41u);

    const std::string plain = BoxLine(c.left, c.text, c.right, false);
    EXPECT_EQ(plain, std::string(c.left, '-') + std::string(c.text) +
                         std::string(c.right, '-'));
    EXPECT_EQ(plain.size(), 41u);
  }
}

TEST(BoxLine, WholeLinesSpelledOut) {
  EXPECT_EQ(BoxLine(13, " Start of List ", 13, false),
            "------------- Start of List -------------");
  EXPECT_EQ(BoxLine(9, " pausing - press a key ", 9, false),
            "--------- pausing - press a key ---------");
  EXPECT_EQ(BoxLine(14, " End of List ", 14, false),
            "-------------- End of List --------------");
}

// In a window narrower than 41 columns the box lines are cut to its width,
// so that none of them leaves a lone box character on the next row: box
// characters go from the right, then from the left, then the text is cut.
TEST(BoxLine, CutToANarrowerWindow) {
  const struct {
    unsigned cols;
    std::string_view pause;
  } cases[] = {
      {80, "--------- pausing - press a key ---------"},
      {41, "--------- pausing - press a key ---------"},
      {0, "--------- pausing - press a key ---------"},  // unknown: 80
      {40, "--------- pausing - press a key --------"},
      {32, "--------- pausing - press a key "},
      {31, "-------- pausing - press a key "},
      {23, " pausing - press a key "},
      {10, " pausing -"},
      {1, " "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.cols);
    EXPECT_EQ(BoxLine(9, " pausing - press a key ", 9, false, c.cols), c.pause);
  }
  for (const BoxCase& c : kBoxLines) {
    SCOPED_TRACE(c.text);
    const std::string cut = BoxLine(c.left, c.text, c.right, true, 40);
    EXPECT_EQ(DisplayWidth(cut, true), 40u);
    EXPECT_EQ(cut.substr(0, c.left * kBox.size()), Repeat(kBox, c.left));
  }
}

// The file lines after which a listing of `files` files pauses on a screen
// of `rows` rows, counted as the listing counts: the empty line and the start
// line open the first page, a pause line opens each later one, and a page
// pauses once its lines pass PageLimit.
std::vector<unsigned> Pauses(unsigned rows, unsigned files) {
  std::vector<unsigned> pauses;
  unsigned lines = 2;
  for (unsigned file = 1; file <= files; ++file) {
    ++lines;
    if (lines > PageLimit(rows)) {
      pauses.push_back(file);
      lines = 1;
    }
  }
  return pauses;
}

struct PageCase {
  unsigned rows;
  unsigned files;
  std::vector<unsigned> pauses;
};

TEST(PageLimit, PausesComeAfterRowsMinusTwoThenEveryRowsMinusOne) {
  const PageCase cases[] = {
      {25, 22, {}},
      {25, 23, {23}},
      {25, 24, {23}},
      {25, 47, {23, 47}},
      {25, 100, {23, 47, 71, 95}},
      // Unknown height: a 25-row screen.
      {0, 47, {23, 47}},
      {10, 30, {8, 17, 26}},
      {60, 120, {58, 117}},
      // Tiny windows still list at least one file per page.
      {1, 4, {1, 2, 3, 4}},
      {2, 4, {1, 2, 3, 4}},
      {3, 6, {1, 3, 5}},
  };
  for (const PageCase& c : cases) {
    SCOPED_TRACE(testing::Message()
                 << c.rows << " rows, " << c.files << " files");
    EXPECT_EQ(Pauses(c.rows, c.files), c.pauses);
  }
}

TEST(RowsTaken, ALineWiderThanTheWindowTakesTheRowsItWraps) {
  const struct {
    std::size_t columns;
    unsigned width;
    unsigned rows;
  } cases[] = {
      {0, 80, 1},
      {42, 80, 1},
      {80, 80, 1},
      {81, 80, 2},
      {160, 80, 2},
      {161, 80, 3},
      {42, 40, 2},
      {41, 40, 2},
      {40, 40, 1},
      {42, 1, 42},
      // Unknown width: 80 columns.
      {80, 0, 1},
      {81, 0, 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.columns << " in " << c.width);
    EXPECT_EQ(RowsTaken(c.columns, c.width), c.rows);
  }
}

// The window at the start and at each pause in turn (the last one stays).
struct Window {
  unsigned rows, cols;
};

// Lists lines of `columns` each as the listing does, and gives the file
// lines after which it pauses (a pause before a line counts as after the
// one before it; one before the end line, as after the last).
std::vector<unsigned> PausesIn(const std::vector<Window>& windows,
                               const std::vector<std::size_t>& columns) {
  std::vector<unsigned> pauses;
  std::size_t next = 0;
  auto pause = [&](Page& page, unsigned after) {
    pauses.push_back(after);
    next = std::min(next + 1, windows.size() - 1);
    page = NextPage(windows[next].rows, windows[next].cols);
  };
  Page page = FirstPage(windows[0].rows, windows[0].cols);
  unsigned file = 0;
  for (const std::size_t width : columns) {
    if (PauseBefore(page, width)) pause(page, file);
    ++file;
    if (CountLine(page, width)) pause(page, file);
  }
  if (PauseBefore(page, BoxColumns(page.cols))) pause(page, file);
  return pauses;
}

struct WideCase {
  const char* what;
  std::vector<Window> windows;
  std::vector<std::size_t> columns;
  std::vector<unsigned> pauses;
};

std::vector<std::size_t> Lines(unsigned n, std::size_t columns) {
  return std::vector<std::size_t>(n, columns);
}

TEST(Pages, FollowTheWindowAndTheRowsEachLineTakes) {
  const WideCase cases[] = {
      // The numbers of a 25-line screen, as PageLimit(rows) gives them.
      {"25 by 80", {{25, 80}}, Lines(100, 42), {23, 47, 71, 95}},
      {"25 by 80, ends on a page", {{25, 80}}, Lines(47, 42), {23, 47}},
      {"unknown size", {{0, 0}}, Lines(47, 42), {23, 47}},
      {"exactly 80 columns", {{25, 80}}, Lines(47, 80), {23, 47}},
      {"tiny", {{1, 80}}, Lines(3, 42), {1, 2, 3}},
      // Two rows a file line, one for each box line (cut to the width):
      // eleven, then twelve a page, and no row unseen scrolls away.
      {"25 by 40", {{25, 40}}, Lines(40, 42), {11, 23, 35}},
      {"23 by 40", {{23, 40}}, Lines(40, 42), {10, 21, 32}},
      {"one long name in 80 columns",
       {{25, 80}},
       [] {
         std::vector<std::size_t> c = Lines(30, 42);
         c[20] = 90;
         return c;
       }(),
       {22}},
      {"a line taller than the window still comes, one a page",
       {{3, 80}},
       Lines(3, 300),
       {1, 2, 3}},
      // The window changes at pauses: each page is as long as the window
      // then allows.
      {"shrinks, then grows",
       {{24, 80}, {10, 80}, {30, 80}},
       Lines(70, 42),
       {22, 31, 60}},
      {"narrows", {{25, 80}, {25, 40}}, Lines(40, 42), {23, 35}},
  };
  for (const WideCase& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PausesIn(c.windows, c.columns), c.pauses);
  }
}

TEST(PauseAnswer, EscEndsAContinueRedrawsEveryOtherKeyTurnsThePage) {
  EXPECT_EQ(PauseAnswer(27, 0), PauseKey::kEndList);
  EXPECT_EQ(PauseAnswer(0, kKeyContinued), PauseKey::kRedraw);
  for (int key = 1; key < 256; ++key) {
    if (key == 27) continue;
    SCOPED_TRACE(key);
    EXPECT_EQ(PauseAnswer(key, 0), PauseKey::kNextPage);
  }
  // Codes after a 0, even those equal to Esc or to the continue's low byte.
  for (int code = 1; code < 256; ++code) {
    SCOPED_TRACE(code);
    EXPECT_EQ(PauseAnswer(0, code), PauseKey::kNextPage);
  }
}

}  // namespace
