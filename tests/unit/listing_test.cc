// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/text.h"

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
    const std::string utf8 = BOXLINE(c.left, c.text, c.right, true);
    EXPECT_EQ(utf8, Repeat(kBox, c.left) + std::string(c.text) +
                        Repeat(kBox, c.right));
    EXPECT_EQ(DISPLAYWIDTH(utf8, true), 41u);

    const std::string plain = BOXLINE(c.left, c.text, c.right, false);
    EXPECT_EQ(plain, std::string(c.left, '-') + std::string(c.text) +
                         std::string(c.right, '-'));
    EXPECT_EQ(plain.size(), 41u);
  }
}

TEST(BoxLine, WholeLinesSpelledOut) {
  EXPECT_EQ(BOXLINE(13, " Start of List ", 13, false),
            "------------- Start of List -------------");
  EXPECT_EQ(BOXLINE(9, " pausing - press a key ", 9, false),
            "--------- pausing - press a key ---------");
  EXPECT_EQ(BOXLINE(14, " End of List ", 14, false),
            "-------------- End of List --------------");
}

// The file lines after which a listing of `files` files pauses on a screen
// of `rows` rows, counted as the listing counts: the empty line and the start
// line open the first page, a pause line opens each later one, and a page
// pauses once its lines pass PAGELIMIT.
std::vector<unsigned> Pauses(unsigned rows, unsigned files) {
  std::vector<unsigned> pauses;
  unsigned lines = 2;
  for (unsigned file = 1; file <= files; ++file) {
    ++lines;
    if (lines > PAGELIMIT(rows)) {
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

}  // namespace
