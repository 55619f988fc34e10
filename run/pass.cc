// SPDX-License-Identifier: MIT
#include "run/pass.h"

#include <string>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"
#include "run/fileline.h"
#include "run/prompt.h"
#include "run/settings.h"

namespace {

// Erases the file found; a failure takes the run-time error exit.
void EraseFound(const SEARCHREC& FOUND, const FileHandle& TARGET) {
  if (const int error = EraseFile(FOUND, TARGET); error != 0) {
    RuntimeError(error, kAtErase);
  }
}

}  // namespace

void DELETETHEFILES() {
  bool DELETEIT = true;
  bool QUITNOW = false;
  SEARCHREC FOUND;
  FileHandle TARGET;
  for (unsigned PARMINDEX = 1; PARMINDEX <= PARMCOUNT; ++PARMINDEX) {
    // Size and time are looked up only while files are shown; while nothing
    // is written or asked between files, the search may check and erase
    // ahead of the pass.
    int DOSERROR = FINDFIRST(FILEPARMS[PARMINDEX], ARCHIVE, FOUND, CONFIRM,
                             !CONFIRM && SILENT);
    while (DOSERROR == 0) {
      if (CONFIRM) {
        ConfirmFile(FOUND, PARMINDEX, DELETEIT, QUITNOW);
      }
      if (QUITNOW) {
        EndProgram(5);
      }
      // A file gone before its turn with nothing of it shown (kVanished) is
      // passed over, as if the search had never found it.
      if (DELETEIT) {
        const int check = OpenCheck(FOUND, TARGET);
        if (check != 0 && check != kVanished) {
          WriteText("Cannot find ");
          WriteLine(ShownName(FOUND.NAME));
          EndProgram(6);
        }
        if (check == 0) {
          if (const int error = CloseFile(TARGET); error != 0) {
            RuntimeError(error, kAtClose);
          }
          if (SILENT) {
            FlushConsole();
            EraseFound(FOUND, TARGET);
          } else {
            // Once the report line is on the screen, nothing may end the
            // run before the erase it reports was made; the name is made
            // first, so that running out of memory can't cut the line.
            const std::string shown = ShownName(FOUND.NAME);
            const EndingHeld held;
            WriteText("  deleting ");
            WriteLine(shown);
            FlushConsole();
            EraseFound(FOUND, TARGET);
          }
        }
      }
      FOUND.details = CONFIRM;
      FOUND.batched = !CONFIRM && SILENT;
      DOSERROR = FINDNEXT(FOUND);
    }
  }
}
