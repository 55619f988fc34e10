// SPDX-License-Identifier: MIT
// Checking, closing and erasing the file a search found. Every step returns
// an error number (0 when it went well); none of them ends the program.
#ifndef ZAP_PLATFORM_FILES_H
#define ZAP_PLATFORM_FILES_H

#include <cstdint>

#include "platform/search.h"

// The file that passed the check, until it is erased: its identity as the
// check read it.
struct FileHandle {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth = -1;
  std::uint64_t writes = 0;  // console writes when it was checked
  // Where the system can erase a file through an open handle (Windows), the
  // file stays open from the check to the erase, so that the file erased
  // is the file checked; 0 when nothing is open.
  std::uintptr_t opened = 0;
  // For a file that was shown: how it looked (SEARCHREC's SIZE, modified,
  // changed), which must not have changed either.
  bool looked = false;
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// What OpenCheck gives for a file its search delivered without looking at it
// (nothing was shown of it) whose name no longer leads to a regular file when
// its turn comes: the search is taken never to have delivered it.
inline constexpr int kVanished = -1;

// Makes sure the very file that `found` describes could be opened for reading
// and writing, without opening it: it is looked up relative to the directory
// its search opened, following no link and opening nothing, so that nothing
// blocks, nothing is copied or written, and no other process sees an open.
// Fails when the name no longer leads to that regular file (when the search
// read its identity), or when that file no longer looks as it was shown
// (size, last change or last status change differ), when the file has no write
// permission at all (even for the superuser), is immutable or append-only, or
// when the effective user may not read and write it (a read-only file system or
// mount included). Returns 0 with `target` bound to the file, kVanished, or an
// error number.
int OpenCheck(const SEARCHREC& found, FileHandle& target);

// Ends the check of `target`: 0, or an error number.
int CloseFile(FileHandle& target);

// Erases the file `found` names in its search's directory, which must be the
// very file `target` checked: when the program may have waited since the
// check (it wrote to the console, which a stopped terminal holds up), the
// name is looked at again first, and a name that leads elsewhere now, or to
// a shown file that changed, fails as "not found". A file its search delivered
// without looking at it that is gone by then was erased by someone else: that
// is no failure. Returns 0, or an error number.
//
// For a batched search (SEARCHREC::batched) whose files were all checked
// ahead and all passed, and where no erase is expected to fail (the
// directory may be written by the user, is neither immutable nor
// append-only nor sticky and someone else's, and no file is a mount point),
// the first erase of the batch erases every file of it at once, on several
// threads, and each erase returns its own file's result. An erase that fails
// all the same leaves the files of its batch after it perhaps erased too;
// everything before it is erased, as in one erase after the other.
int EraseFile(const SEARCHREC& found, const FileHandle& target);

#endif
