// SPDX-License-Identifier: MIT
// Checking, closing and erasing the file a search found. Every step returns
// an error number (0 when it went well); none of them ends the program.
#ifndef ZAP_PLATFORM_FILES_H
#define ZAP_PLATFORM_FILES_H

#include <cstdint>

#include "platform/core/errors.h"
#include "platform/search.h"

// The file that passed the check, until it is erased: its identity as the
// check read it.
struct FileHandle {
  FileIdentity identity;
  // Where the system can erase a file through an open handle (Windows), the
  // file stays open from the check to the erase, so that the file erased
  // is the file checked; 0 when nothing is open.
  std::uintptr_t opened = 0;
  // For a file that was shown: how it looked, which must not have changed
  // either.
  bool looked = false;
  FileLook look;
};

// What CheckOpenable gives for a file its search delivered without looking
// at it (nothing was shown of it) whose name no longer leads to a regular
// file when its turn comes: the search is taken never to have delivered it.
inline constexpr int kVanished = -1;

// A file that was shown (`shown.looked`) still looks as it did in `now`.
// True for a file never shown. Pure.
inline bool LooksAsShown(const FileHandle& shown, const FileLook& now) {
  return !shown.looked || SameLook(shown.look, now);
}

// What the check gives when a name no longer leads to the file its search
// delivered: "not found" for a file the search looked at (`identified`: it
// was shown), kVanished for one it did not. Pure.
inline int Gone(bool identified) {
  return identified ? doserror::kNotFound : kVanished;
}
inline int Gone(const SEARCHREC& found) { return Gone(found.identified); }

// The open step before an erase: makes sure the very file that `found`
// describes can be opened for reading and writing. Where an open for
// writing has costs and side effects of its own (POSIX: a copy-up on
// overlayfs, broken leases, file watchers), nothing is opened for writing:
// the file is looked up relative to the directory its search opened,
// following no link, so that nothing blocks and nothing is copied or
// written. Fails when the
// name no longer leads to that regular file (when the search read its
// identity), or when that file no longer looks as it was shown (size, last
// change or last status change differ), when the file has no write
// permission at all (even for the superuser), is immutable or append-only,
// or when the effective user may not read and write it (a read-only file
// system or mount included). Returns 0 with `target` bound to the file,
// kVanished, or an error number.
int CheckOpenable(const SEARCHREC& found, FileHandle& target);

// Ends the open step of `target`. It can't fail: on POSIX nothing was
// opened, and on Windows the file stays open until its erase.
void CloseFile(FileHandle& target);

// Erases the file `found` names in its search's directory, which must be the
// very file `target` checked. `waited` says that the program may have waited
// since the check (it wrote to the console, which a stopped terminal holds
// up): the name is then looked at again first, and a name that leads
// elsewhere now, or to a shown file that changed, fails as "not found". A
// file its search delivered without looking at it that is gone by then was
// erased by someone else: that is no failure. Returns 0, or an error number.
int EraseFile(const SEARCHREC& found, const FileHandle& target, bool waited);

#endif
