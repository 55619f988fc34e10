// SPDX-License-Identifier: MIT
// Checking, closing and erasing the file a search found.
#ifndef ZAP_PLATFORM_FILES_H
#define ZAP_PLATFORM_FILES_H

#include "platform/search.h"

// A file opened for the check before it is erased.
struct FILEHANDLE {
  int HANDLE = -1;
};

// Opens the very file that `found` describes for reading and writing,
// relative to the directory its search opened, following no link, never
// blocking and never taking it as controlling terminal. Counts as failed
// when the file opened is no longer that regular file, or has no write
// permission at all (even for the superuser). Returns 0 with `target` open,
// else an error number (doserror).
int OPENCHECK(const SEARCHREC& found, FILEHANDLE& target);

// Closes `target`; a failure takes the run-time error exit.
void CLOSEFILE(FILEHANDLE& target);

// Erases the file `found` names in its search's directory; a failure takes
// the run-time error exit. With `recheck`, for when the program may have
// waited since OPENCHECK (writing to a stopped terminal, say), the name must
// still lead to that very file, or the erase fails as "not found".
void ERASEFILE(const SEARCHREC& found, bool recheck);

#endif
