// SPDX-License-Identifier: MIT
#include "run/listing.h"

#include "platform/console.h"
#include "platform/text.h"
#include "run/fileline.h"

unsigned PAGELIMIT(unsigned rows) {
  if (rows == 0) {
    rows = 25;
  }
  return rows - 1;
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

void LISTREMAININGFILES(const SEARCHREC& CURRENTFILE, unsigned STARTPARM,
                        PARMLIST SPECS) {
  const bool utf8 = CONSOLEUTF8();
  const unsigned limit = PAGELIMIT(SCREENROWS());
  int DOSERROR = 0;
  WRITELINE();
  unsigned LINECOUNT = 2;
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
      WRITEFILEDATA(LISTREC);
      WRITELINE();
      ++LINECOUNT;
      if (LINECOUNT > limit) {
        WRITETEXT(BOXLINE(9, " pausing - press a key ", 9, utf8));
        // A key with no character is read whole, so that its code can't
        // be left over to answer the prompt.
        const int KEY = READKEY();
        if (KEY == 0) {
          READKEY();
        }
        if (KEY == 27) {
          WRITELINE();
          return;
        }
        WRITELINE();
        LINECOUNT = 1;
      }
      DOSERROR = FINDNEXT(LISTREC);
    }
  }
  WRITELINE(BOXLINE(14, " End of List ", 14, utf8));
}
