// SPDX-License-Identifier: MIT
// The rest of a search erased one file after the other: what every platform
// without a faster way does.
#include "platform/bulk.h"

#include <optional>

#include "platform/console.h"
#include "platform/files.h"
#include "platform/search.h"

int EraseRest(SEARCHREC& found, ReportErase report, int& DOSERROR) {
  // Nothing of the rest is shown: the search looks at none of it.
  found.details = false;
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
