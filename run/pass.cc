// SPDX-License-Identifier: MIT
#include "run/pass.h"

#include <optional>
#include <string>
#include <string_view>

#include "platform/bulk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"
#include "run/fileline.h"
#include "run/prompt.h"
#include "run/settings.h"

namespace {

// The report line of a file about to be erased, on the screen before the
// erase. The name is made first, so that running out of memory can't cut
// the line in two.
void ReportDeleting(std::string_view name) {
  const std::string shown = ShownName(name);
  WriteText("  deleting ");
  WriteLine(shown);
  FlushConsole();
}

[[noreturn]] void CannotFind(std::string_view name) {
  WriteText("Cannot find ");
  WriteLine(ShownName(name));
  EndProgram(6);
}

}  // namespace

void DELETETHEFILES() {
  bool DELETEIT = true;
  bool QUITNOW = false;
  SEARCHREC FOUND;
  FileHandle TARGET;
  for (unsigned PARMINDEX = 1; PARMINDEX <= PARMCOUNT; ++PARMINDEX) {
    // Size and time are looked up only while files are shown.
    int DOSERROR = FINDFIRST(FILEPARMS[PARMINDEX], ARCHIVE, FOUND, CONFIRM);
    while (DOSERROR == 0) {
      const bool asked = CONFIRM;
      // A listed name whose status could not be read is refused before
      // anything is shown of it.
      if (FOUND.unreadable) {
        CannotFind(FOUND.NAME);
      }
      if (CONFIRM) {
        ConfirmFile(FOUND, PARMINDEX, DELETEIT, QUITNOW);
      }
      if (QUITNOW) {
        EndProgram(5);
      }
      // A file gone before its turn with nothing of it shown (kVanished) is
      // passed over, as if the search had never found it.
      if (DELETEIT) {
        const int check = CheckOpenable(FOUND, TARGET);
        if (check != 0 && check != kVanished) {
          CannotFind(FOUND.NAME);
        }
        if (check == 0) {
          CloseFile(TARGET);
          // Once the report line is on the screen, nothing may end the run
          // before the erase it reports was made.
          std::optional<EndingHeld> held;
          if (!SILENT) {
            held.emplace();
            ReportDeleting(FOUND.NAME);
          }
          FlushConsole();
          // The question's line end and the report line went out since the
          // check: a stopped terminal may have held the program up there.
          if (const int error = EraseFile(FOUND, TARGET, asked || !SILENT);
              error != 0) {
            RuntimeError(error, kAtErase);
          }
        }
      }
      // Nothing is asked any more: the rest of this spec's files go in one
      // step, each reported unless silent.
      if (!CONFIRM) {
        const int outcome =
            EraseRest(FOUND, SILENT ? nullptr : ReportDeleting, DOSERROR);
        if (outcome == kCheckFailed) {
          CannotFind(FOUND.NAME);
        }
        if (outcome != 0) {
          RuntimeError(outcome, kAtErase);
        }
        continue;
      }
      DOSERROR = FINDNEXT(FOUND);
    }
    // A search that found nothing (more), or whose path leads nowhere, ends
    // its spec; one whose directory could not be read is a failure, not
    // the end of its matches.
    if (SearchFailed(DOSERROR)) {
      RuntimeError(DOSERROR, kAtSearch);
    }
  }
}
