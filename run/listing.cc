// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include "platform/console.h"
#include "platform/text.h"
#include "run/fileline.h"

unsigned ROWSTAKEN(std::size_t columns, unsigned width) {
  if (width == 0) {
    width = 80;
  }
  if (columns <= width) {
    return 1;
  }
  return static_cast<unsigned>((columns + width - 1) / width);
}

unsigned PAGELIMIT(unsigned rows, unsigned cols) {
  if (rows == 0) {
    rows = 25;
  }
  const unsigned pauseline = ROWSTAKEN(BOXCOLUMNS, cols);
  return rows > pauseline ? rows - pauseline : 0;
}

PAGE FIRSTPAGE(unsigned rows, unsigned cols) {
  PAGE page = NEXTPAGE(rows, cols);
  page.LINECOUNT += ROWSTAKEN(BOXCOLUMNS, page.COLS);
  return page;
}

PAGE NEXTPAGE(unsigned rows, unsigned cols) {
  PAGE page;
  page.LIMIT = PAGELIMIT(rows, cols);
  page.COLS = cols == 0 ? 80 : cols;
  page.LINECOUNT = 1;
  return page;
}

bool PAUSEBEFORE(const PAGE& page, std::size_t columns) {
  // The pause line takes the rows that PAGELIMIT left for it, and the
  // page's first row may scroll away: that much fits.
  return page.HASFILE &&
         page.LINECOUNT + ROWSTAKEN(columns, page.COLS) > page.LIMIT + 1;
}

bool COUNTLINE(PAGE& page, std::size_t columns) {
  page.LINECOUNT += ROWSTAKEN(columns, page.COLS);
  page.HASFILE = true;
  return page.LINECOUNT > page.LIMIT;
}

PAUSEKEY PAUSEANSWER(int key, int code) {
  if (key == 27) {
    return PAUSEKEY::ENDLIST;
  }
  if (key == 0 && code == KEYCONTINUED) {
    return PAUSEKEY::REDRAW;
  }
  return PAUSEKEY::NEXTPAGE;
}

std::string BOXLINE(unsigned left, std::string_view text, unsigned right,
                    bool utf8) {
  const std::string_view box = BOXCHAR(utf8);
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
bool Pause(PAGE& page, bool utf8) {
  const std::string line = BOXLINE(9, " pausing - press a key ", 9, utf8);
  WRITETEXT(line);
  for (;;) {
    const int KEY = READKEY();
    // A key with no character is read whole, so that its code can't be
    // left over to answer the prompt.
    const int code = KEY == 0 ? READKEY() : 0;
    switch (PAUSEANSWER(KEY, code)) {
      case PAUSEKEY::REDRAW:
        WRITETEXT("\r");
        WRITETEXT(line);
        continue;
      case PAUSEKEY::ENDLIST:
        WRITELINE();
        return true;
      case PAUSEKEY::NEXTPAGE:
        WRITELINE();
        page = NEXTPAGE(SCREENROWS(), SCREENCOLS());
        return false;
    }
  }
}

// The file line of `entry`, as WRITEFILEDATA writes it, and its display
// columns.
std::string ShownFileLine(const SEARCHREC& entry, bool utf8,
                          std::size_t& columns) {
  const SHOWNTEXT shown = SAFETEXT(entry.NAME, utf8);
  std::string line =
      FILELINE(shown.TEXT, shown.COLUMNS, entry.SIZE, UNPACKTIME(entry.TIME));
  columns = line.size() - shown.TEXT.size() + shown.COLUMNS;
  return line;
}

}  // namespace

void LISTREMAININGFILES(const SEARCHREC& CURRENTFILE, unsigned STARTPARM,
                        PARMLIST SPECS) {
  const bool utf8 = CONSOLEUTF8();
  int DOSERROR = 0;
  WRITELINE();
  PAGE page = FIRSTPAGE(SCREENROWS(), SCREENCOLS());
  WRITELINE(BOXLINE(13, " Start of List ", 13, utf8));
  SEARCHREC LISTREC;
  for (unsigned LISTINDEX = STARTPARM; LISTINDEX <= PARMCOUNT; ++LISTINDEX) {
    if (LISTINDEX == STARTPARM) {
      LISTREC = CURRENTFILE;
      DOSERROR = 0;
    } else {
      DOSERROR = FINDFIRST(SPECS[LISTINDEX], ARCHIVE, LISTREC, true);
    }
    while (DOSERROR == 0) {
      std::size_t columns = 0;
      const std::string line = ShownFileLine(LISTREC, utf8, columns);
      if (PAUSEBEFORE(page, columns) && Pause(page, utf8)) {
        return;
      }
      WRITELINE(line);
      if (COUNTLINE(page, columns) && Pause(page, utf8)) {
        return;
      }
      DOSERROR = FINDNEXT(LISTREC);
    }
  }
  if (PAUSEBEFORE(page, BOXCOLUMNS) && Pause(page, utf8)) {
    return;
  }
  WRITELINE(BOXLINE(14, " End of List ", 14, utf8));
}
