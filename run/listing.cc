// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include <algorithm>

#include "platform/console.h"
#include "platform/core/text.h"
#include "run/fileline.h"

unsigned RowsTaken(std::size_t columns, unsigned width) {
  if (width == 0) {
    width = 80;
  }
  if (columns <= width) {
    return 1;
  }
  return static_cast<unsigned>((columns + width - 1) / width);
}

unsigned BoxColumns(unsigned cols) {
  if (cols == 0) {
    cols = 80;
  }
  return cols < kBoxColumns ? cols : kBoxColumns;
}

unsigned PageLimit(unsigned rows, unsigned cols) {
  if (rows == 0) {
    rows = 25;
  }
  const unsigned pauseline = RowsTaken(BoxColumns(cols), cols);
  return rows > pauseline ? rows - pauseline : 0;
}

Page FirstPage(unsigned rows, unsigned cols) {
  Page page = NextPage(rows, cols);
  page.LINECOUNT += RowsTaken(BoxColumns(page.cols), page.cols);
  return page;
}

Page NextPage(unsigned rows, unsigned cols) {
  Page page;
  page.limit = PageLimit(rows, cols);
  page.cols = cols == 0 ? 80 : cols;
  page.LINECOUNT = 1;
  return page;
}

bool PauseBefore(const Page& page, std::size_t columns) {
  // The pause line takes the rows that PageLimit left for it, and the
  // page's first row may scroll away: that much fits.
  return page.has_file &&
         page.LINECOUNT + RowsTaken(columns, page.cols) > page.limit + 1;
}

bool CountLine(Page& page, std::size_t columns) {
  page.LINECOUNT += RowsTaken(columns, page.cols);
  page.has_file = true;
  return page.LINECOUNT > page.limit;
}

PauseKey PauseAnswer(int key, int code) {
  if (key == 27) {
    return PauseKey::kEndList;
  }
  if (key == 0 && code == kKeyContinued) {
    return PauseKey::kRedraw;
  }
  return PauseKey::kNextPage;
}

std::string BoxLine(unsigned left, std::string_view text, unsigned right,
                    bool utf8, unsigned cols) {
  const std::string_view box = BoxChar(utf8);
  const std::size_t whole = left + text.size() + right;
  std::size_t over = whole - std::min<std::size_t>(whole, BoxColumns(cols));
  const auto take = [&over](unsigned& run) {
    const unsigned taken =
        static_cast<unsigned>(std::min<std::size_t>(run, over));
    run -= taken;
    over -= taken;
  };
  take(right);
  take(left);
  text.remove_suffix(over);
  std::string line;
  line.reserve((left + right) * box.size() + text.size());
  for (unsigned i = 0; i < left; ++i) {
    line.append(box);
  }
  line.append(text);
  for (unsigned i = 0; i < right; ++i) {
    line.append(box);
  }
  return line;
}

namespace {

// Writes the pause line and waits for a key; true when it was Esc, which
// ends the line and the listing. Otherwise the line is ended and `page` is
// the next one, in the window as it is now.
bool Pause(Page& page, bool utf8) {
  // Cut to the window as it is now, which may have narrowed since the page
  // began.
  const std::string line =
      BoxLine(9, " pausing - press a key ", 9, utf8, ScreenCols());
  WriteText(line);
  for (;;) {
    // A pause asks nothing: any key goes on, however soon it comes.
    const int KEY = READKEY(KeyUse::kPage);
    // A key with no character is read whole, so that its code can't be
    // left over to answer the prompt.
    const int code = KEY == 0 ? READKEY(KeyUse::kPage) : 0;
    switch (PauseAnswer(KEY, code)) {
      case PauseKey::kRedraw:
        WriteText("\r");
        WriteText(line);
        continue;
      case PauseKey::kEndList:
        WriteLine();
        return true;
      case PauseKey::kNextPage:
        WriteLine();
        page = NextPage(ScreenRows(), ScreenCols());
        return false;
    }
  }
}

}  // namespace

void LISTREMAININGFILES(const SEARCHREC& CURRENTFILE, unsigned STARTPARM,
                        PARMLIST SPECS) {
  const bool utf8 = ConsoleUtf8();
  const Charset& charset = ConsoleCharset();
  int DOSERROR = 0;
  WriteLine();
  Page page = FirstPage(ScreenRows(), ScreenCols());
  WriteLine(BoxLine(13, " Start of List ", 13, utf8, page.cols));
  SEARCHREC LISTREC;
  for (unsigned LISTINDEX = STARTPARM; LISTINDEX <= PARMCOUNT; ++LISTINDEX) {
    if (LISTINDEX == STARTPARM) {
      LISTREC = CURRENTFILE;
      DOSERROR = 0;
    } else {
      DOSERROR = FINDFIRST(SPECS[LISTINDEX], ARCHIVE, LISTREC, true);
    }
    // The listing is a preview: a search that fails, or a file the check
    // will refuse, ends its spec's part of the list, and the pass reports
    // it when it gets there.
    while (DOSERROR == 0 && !LISTREC.unreadable) {
      std::size_t columns = 0;
      const std::string line = ShownFileLine(LISTREC, charset, columns);
      if (PauseBefore(page, columns) && Pause(page, utf8)) {
        return;
      }
      WriteLine(line);
      if (CountLine(page, columns) && Pause(page, utf8)) {
        return;
      }
      DOSERROR = FINDNEXT(LISTREC);
    }
  }
  if (PauseBefore(page, BoxColumns(page.cols)) && Pause(page, utf8)) {
    return;
  }
  WriteLine(BoxLine(14, " End of List ", 14, utf8, page.cols));
}
