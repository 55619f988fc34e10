// SPDX-License-Identifier: MIT
// The rest of a search checked and erased one file after the other, each at
// its turn, on every platform.
#include <optional>

#include "platform/bulk.h"
#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"

int EraseInTurn(SEARCHREC& found, ReportErase report, int& DOSERROR) {
  FileHandle target;
  while ((DOSERROR = FINDNEXT(found)) == 0) {
    const int check = CheckOpenable(found, target);
    if (check == kVanished) {
      continue;
    }
    if (check != 0) {
      return kCheckFailed;
    }
    CloseFile(target);
    // No ending signal comes between a report line and its erase.
    std::optional<EndingHeld> held;
    if (report != nullptr) {
      held.emplace();
      report(found.NAME);
    }
    if (const int error = EraseFile(found, target, report != nullptr);
        error != 0) {
      return error;
    }
  }
  return 0;
}
