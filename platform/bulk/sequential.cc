// SPDX-License-Identifier: MIT
// The rest of a search erased one file after the other: what every platform
// without a faster way does.
#include "platform/bulk.h"
#include "platform/search.h"

int EraseRest(SEARCHREC& found, ReportErase report, int& DOSERROR) {
  // Nothing of the rest is shown: the search looks at none of it.
  found.details = false;
  return EraseInTurn(found, report, DOSERROR);
}
