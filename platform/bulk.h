// SPDX-License-Identifier: MIT
// The rest of a search's files checked and erased in one call, for a run
// that asks nothing more about them. CMake picks bulk/pool/erase_rest.cc, which
// checks and erases ahead on a few threads, or bulk/sequential.cc, one file
// after the other; both go one after the other (bulk/in_turn.cc) where a report
// comes between files.
#ifndef ZAP_PLATFORM_BULK_H
#define ZAP_PLATFORM_BULK_H

#include <string_view>

#include "platform/search.h"

// Called for each file after its check and just before its erase, with its
// name as the search delivered it. It may write to the console.
using ReportErase = void (*)(std::string_view name);

// What EraseRest gives when a file failed its check: `found` describes it.
inline constexpr int kCheckFailed = -2;

// Checks and erases every match of the search in `found` after the file
// `found` describes, which the caller has dealt with, in directory order:
// each file as CheckOpenable, CloseFile and EraseFile would, one after the
// other. Nothing of these files is shown, so the search reads nothing of
// them (as a search started without details; a file gone before its turn
// is passed over) and the check is not compared with an earlier reading.
//
// Returns at the first file that fails, with `found` describing it:
// kCheckFailed when it failed its check (it and every file after it are left
// as they were), or the error number of its failed erase; 0 when the search
// stopped delivering files. `DOSERROR` gets the result of the search's last
// step, as FINDNEXT gives it: non-zero once the search came to its end, and
// a failure (SearchFailed) when its directory could not be read on, after
// every file before that point was dealt with.
//
// With `report` null, nothing is written between files, and files may be
// checked and erased ahead of their turn, several at once; the outcome is
// the one-at-a-time outcome above, with one difference: an erase that fails
// although every check passed and nothing foresaw it (see
// bulk/pool/erase_rest.cc) may leave files after it erased too. With `report`,
// which may hold the program up (a stopped terminal), each file is checked at
// its turn, after the report of the one before, and looked at again before its
// erase; no signal that would end the program cuts in between a report and its
// erase (see EndingHeld).
//
// When it returns, no check or erase of it is under way any more, and no
// thread it keeps takes a signal: every way out of the program, which the
// caller takes on a failure, may end the process at once.
int EraseRest(SEARCHREC& found, ReportErase report, int& DOSERROR);

// EraseRest's outcome, got one file after the other: each file found by
// FINDNEXT, checked at its turn (CheckOpenable, CloseFile), reported when
// `report` is given and erased (EraseFile, looking again after a report).
// What EraseRest does where it has no faster way, and with a report.
int EraseInTurn(SEARCHREC& found, ReportErase report, int& DOSERROR);

#endif
