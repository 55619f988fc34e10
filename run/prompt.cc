// SPDX-License-Identifier: MIT
#include "run/prompt.h"

#include "platform/console.h"
#include "run/fileline.h"
#include "run/listing.h"
#include "run/settings.h"

// Turns single keys into answers and runs the question loop for one file. ConfirmFile shows the
// file line and the question, reads keys until one settles the matter, and hands the result back
// through its two flags and the shared CONFIRM. The list, help and redraw answers write both again
// and wait on.
Answer AnswerFor(int key) {
  // Only a to z are folded: 'y' (121) less 32 gives 'Y' (89), while Enter (13) and Esc (27) pass
  // through unchanged.
  if (key >= 'a' && key <= 'z') {
    key -= 'a' - 'A';
  }
  switch (key) {
    case 'Y':
      return Answer::kYes;
    case 'N':
    case 13:
      return Answer::kNo;
    case 'Q':
    case 27:
      return Answer::kQuit;
    case 'C':
      return Answer::kAll;
    case 'L':
      return Answer::kList;
    case '?':
      return Answer::kHelp;
    default:
      return Answer::kNone;
  }
}

Answer AnswerForCode(int code) {
  return code == kKeyContinued ? Answer::kRedraw : Answer::kNone;
}

void WRITEPROMPT() { WriteText(kPromptText); }

void MINIHELP() {
  WriteLine();
  for (const std::string_view line : kMiniHelpText) {
    WriteLine(line);
  }
  WriteLine();
}

void ConfirmFile(const SEARCHREC& FOUND, unsigned PARMINDEX, bool& DELETEIT,
                 bool& QUITNOW) {
  EnterSingleKeyMode();
  WRITEFILEDATA(FOUND);
  WRITEPROMPT();
  bool ANSWERED = false;
  while (!ANSWERED) {
    const int KEY = READKEY();
    // A key with no character: its code follows, and the 0 means nothing.
    const Answer answer = KEY == 0 ? AnswerForCode(READKEY()) : AnswerFor(KEY);
    switch (answer) {
      case Answer::kYes:
        DELETEIT = true;
        ANSWERED = true;
        break;
      case Answer::kNo:
        DELETEIT = false;
        ANSWERED = true;
        break;
      case Answer::kQuit:
        // DELETEIT keeps the value of an earlier file here, perhaps true, so the caller must test
        // QUITNOW before it.
        QUITNOW = true;
        ANSWERED = true;
        break;
      case Answer::kAll:
        DELETEIT = true;
        // Outlasts this call: DELETETHEFILES erases this file, then gives the spec's rest to
        // EraseRest, and later specs aren't asked about either.
        CONFIRM = false;
        ANSWERED = true;
        break;
      case Answer::kList:
        LISTREMAININGFILES(FOUND, PARMINDEX, FILEPARMS);
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case Answer::kHelp:
        MINIHELP();
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case Answer::kRedraw:
        // Over what is left of the question's line, if anything is: back
        // in the foreground the cursor is at the start of a line.
        WriteText("\r");
        WRITEFILEDATA(FOUND);
        WRITEPROMPT();
        break;
      case Answer::kNone:
        break;
    }
  }
  WriteLine();
}
