// SPDX-License-Identifier: MIT
#include "run/prompt.h"

#include "platform/console.h"
#include "run/fileline.h"
#include "run/listing.h"
#include "run/settings.h"

ANSWER ANSWERFOR(int key) {
  if (key >= 'a' && key <= 'z') {
    key -= 'a' - 'A';
  }
  switch (key) {
    case 'Y':
      return ANSWER::YES;
    case 'N':
    case 13:
      return ANSWER::NO;
    case 'Q':
    case 27:
      return ANSWER::QUIT;
    case 'C':
      return ANSWER::ALL;
    case 'L':
      return ANSWER::LIST;
    case '?':
      return ANSWER::HELP;
    default:
      return ANSWER::NONE;
  }
}

ANSWER ANSWERFORCODE(int code) {
  return code == KEYCONTINUED ? ANSWER::REDRAW : ANSWER::NONE;
}

void WRITEPROMPT() { WRITETEXT(PROMPTTEXT); }

void MINIHELP() {
  WRITELINE();
  for (const std::string_view line : MINIHELPTEXT) {
    WRITELINE(line);
  }
  WRITELINE();
}

void CONFIRMFILE(const SEARCHREC& FOUND, unsigned PARMINDEX, bool& DELETEIT,
                 bool& QUITNOW) {
  SINGLEKEYMODE();
  WRITEFILEDATA(FOUND);
  WRITEPROMPT();
  bool ANSWERED = false;
  while (!ANSWERED) {
    const int KEY = READKEY();
    // A key with no character: its code follows, and the 0 means nothing.
    const ANSWER answer = KEY == 0 ? ANSWERFORCODE(READKEY()) : ANSWERFOR(KEY);
    switch (answer) {
      case ANSWER::YES:
        DELETEIT = true;
        ANSWERED = true;
        break;
      case ANSWER::NO:
        DELETEIT = false;
        ANSWERED = true;
        break;
      case ANSWER::QUIT:
        QUITNOW = true;
        ANSWERED = true;
        break;
      case ANSWER::ALL:
        DELETEIT = true;
        CONFIRM = false;
        ANSWERED = true;
        break;
      case ANSWER::LIST:
        LISTREMAININGFILES(FOUND, PARMINDEX, FILEPARMS);
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case ANSWER::HELP:
        MINIHELP();
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case ANSWER::REDRAW:
        // Over what is left of the question's line, if anything is: back
        // in the foreground the cursor is at the start of a line.
        WRITETEXT("\r");
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case ANSWER::NONE:
        break;
    }
  }
  WRITELINE();
}
