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
      // A file gone before its turn with nothing of it shown (VANISHED) is
      // passed over, as if the search had never found it.
      if (DELETEIT) {
        const int CHECK = OPENCHECK(FOUND, TARGET);
        if (CHECK != 0 && CHECK != VANISHED) {
          WRITETEXT("Cannot find ");
          WRITELINE(SHOWNNAME(FOUND.NAME));
          ENDPROGRAM(6);
        }
        if (CHECK == 0) {
          if (const int ERROR = CLOSEFILE(TARGET); ERROR != 0) {
            RUNTIMEERROR(ERROR, ATCLOSE);
          }
          if (!SILENT) {
            WRITETEXT("  deleting ");
            WRITELINE(SHOWNNAME(FOUND.NAME));
          }
          FLUSHCONSOLE();
          if (const int ERROR = ERASEFILE(FOUND, TARGET); ERROR != 0) {
            RUNTIMEERROR(ERROR, ATERASE);
          }
        }
      }
      FOUND.DETAILS = CONFIRM;
      DOSERROR = FINDNEXT(FOUND);
    }
  }
}
