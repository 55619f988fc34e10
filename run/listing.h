// SPDX-License-Identifier: MIT
// The listing of the files still to come, screen page by screen page.
#ifndef ZAP_RUN_LISTING_H
#define ZAP_RUN_LISTING_H

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/search.h"
#include "run/settings.h"

// The columns of the start, pause and end lines.
inline constexpr unsigned kBoxColumns = 41;

// The columns the box lines take in a window `cols` wide (80 when unknown):
// 41, or the window's width where it is narrower, so that a box line always
// takes one row. Pure.
unsigned BoxColumns(unsigned cols);

// The rows a line of `columns` display columns takes in a window `width`
// columns wide (80 when unknown): at least one. Pure.
unsigned RowsTaken(std::size_t columns, unsigned width);

// The most rows a page counts before the listing pauses, in a window of
// `rows` (25 when unknown) by `cols`: the page's first row, which was seen
// before, and the rows not seen yet, with room left for the pause line. In
// any window the first pause comes after rows - 2 file lines of one row
// each, later ones after every rows - 1. Pure.
unsigned PageLimit(unsigned rows, unsigned cols = 80);

// Where a listing stands on its screen page. A page begins with the row
// seen before (the question's, or the pause line's), counted as one.
struct Page {
  unsigned limit = 0;      // PageLimit of the window
  unsigned cols = 80;      // the window's width
  unsigned LINECOUNT = 0;  // rows counted since the top of the page
  bool has_file = false;   // a file line was written on the page
};

// The first page: the question's row and the start line. Pure.
Page FirstPage(unsigned rows, unsigned cols);
// The page after a pause, in the window as it is at the pause. Pure.
Page NextPage(unsigned rows, unsigned cols);
// True when a line of `columns` written now would push rows not seen yet
// off the screen, so a pause must come first; never before the page's first
// file line, so that every page shows one at least. Pure.
bool PauseBefore(const Page& page, std::size_t columns);
// Counts a file line of `columns` written; true when the page is full and
// the listing pauses now. Pure.
bool CountLine(Page& page, std::size_t columns);

// What a key read at a pause does: `key` from READKEY and, when it is 0,
// `code`, the one that followed.
enum class PauseKey { kNextPage, kEndList, kRedraw };
// Esc ends the listing; a continue after a stop writes the pause line
// again and waits on; every other key turns the page. Pure.
PauseKey PauseAnswer(int key, int code);

// A box line of 41 columns: `left` box characters, the text, `right` box
// characters; in a window narrower than that (`cols`, 80 when unknown), cut
// to its width: box characters go from the right run first, then from the
// left, and only then is the text cut at its end. Pure.
std::string BoxLine(unsigned left, std::string_view text, unsigned right,
                    bool utf8, unsigned cols = kBoxColumns);

// Lists CURRENTFILE and every file the pass would still reach after it:
// the rest of its own search, then the specs after STARTPARM searched
// afresh. Works on its own copies, so the pass's search is undisturbed.
// Pages follow the window as it is at the start and at every pause.
// Returns at the end, or at once when Esc is pressed at a pause.
void LISTREMAININGFILES(const SEARCHREC& CURRENTFILE, unsigned STARTPARM,
                        PARMLIST SPECS);

#endif
