// Checking, closing and erasing the file a search found.
#ifndef ZAP_PLATFORM_FILES_H
#define ZAP_PLATFORM_FILES_H

#include <cstdint>

#include "platform/search.h"

// The file that passed the check before it is erased: its identity as the
// check read it.
struct FILEHANDLE {
  std::uint64_t DEVICE = 0;
  std::uint64_t INODE = 0;
  std::int64_t BIRTH = -1;
};

// What OPENCHECK gives for a file its search delivered without looking at it
// (nothing was shown of it) whose name no longer leads to a regular file when
// its turn comes: the search is taken never to have delivered it.
inline constexpr int VANISHED = -1;

// Makes sure the very file that `found` describes could be opened for reading
// and writing, without opening it: it is looked up relative to the directory
// its search opened, following no link and opening nothing, so that nothing
// blocks, nothing is copied or written, and no other process sees an open.
// Counts as failed when the name no longer leads to that regular file (when
// the search read its identity), when it has no write permission at all (even
// for the superuser), is immutable or append-only, or when the effective user
// may not read and write it (a read-only file system or mount included).
// Returns 0 with `target` bound to the file, VANISHED, or else an error
// number (doserror).
int OPENCHECK(const SEARCHREC& found, FILEHANDLE& target);

// Ends the check of `target`; nothing is held open, so nothing can fail.
void CLOSEFILE(FILEHANDLE& target);

// Erases the file `found` names in its search's directory; a failure takes
// the run-time error exit. With `recheck`, for when the program may have
// waited since OPENCHECK (writing to a stopped terminal, say), the name must
// still lead to the very file `target` checked, or the erase fails as "not
// found".
void ERASEFILE(const SEARCHREC& found, const FILEHANDLE& target, bool recheck);

#endif
