// SPDX-License-Identifier: MIT
#include "run/pass.h"

#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"
#include "run/fileline.h"
#include "run/prompt.h"
#include "run/settings.h"

void DELETETHEFILES() {
  bool DELETEIT = true;
  bool QUITNOW = false;
  SEARCHREC FOUND;
  FILEHANDLE TARGET;
  for (unsigned PARMINDEX = 1; PARMINDEX <= PARMCOUNT; ++PARMINDEX) {
    // Size and time are looked up only while files are shown.
    int DOSERROR = FINDFIRST(FILEPARMS[PARMINDEX], ARCHIVE, FOUND, CONFIRM);
    while (DOSERROR == 0) {
      if (CONFIRM) {
        CONFIRMFILE(FOUND, PARMINDEX, DELETEIT, QUITNOW);
      }
      if (QUITNOW) {
        ENDPROGRAM(5);
      }
      if (DELETEIT) {
        if (OPENCHECK(FOUND, TARGET) != 0) {
          WRITETEXT("Cannot find ");
          WRITELINE(SHOWNNAME(FOUND.NAME));
          ENDPROGRAM(6);
        }
        CLOSEFILE(TARGET);
        if (!SILENT) {
          WRITETEXT("  deleting ");
          WRITELINE(SHOWNNAME(FOUND.NAME));
        }
        // The report may wait on a stopped terminal: after it, the name
        // is checked once more to still be the file the open checked.
        FLUSHCONSOLE();
        ERASEFILE(FOUND, !SILENT);
      }
      FOUND.DETAILS = CONFIRM;
      DOSERROR = FINDNEXT(FOUND);
    }
  }
}
