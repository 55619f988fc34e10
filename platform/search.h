// SPDX-License-Identifier: MIT
// Directory search by file spec: FINDFIRST and FINDNEXT over a streamed
// directory.
#ifndef ZAP_PLATFORM_SEARCH_H
#define ZAP_PLATFORM_SEARCH_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

// The attribute mask of every search: ordinary files, read-only included.
inline constexpr std::uint8_t ARCHIVE = 0x20;

// The open directory of one search and its read buffer. Opaque.
struct DirStream;

// The files a batched search read, checked and perhaps erased ahead of the
// caller. Opaque.
struct SearchBatch;

// One directory search and the file it last delivered. All of the search's
// state is in the record: a copy goes on by itself, and advancing a copy
// never moves the original (the copies share the open directory, which each
// record repositions to its own place when it reads on).
struct SEARCHREC {
  std::shared_ptr<DirStream> FILL;  // the directory and what was read of it
  std::string pattern;              // the name part of the spec
  std::uint64_t resume = 0;         // where this record's search goes on
  bool details = false;             // SIZE and TIME wanted for every file
  std::uint8_t ATTR = 0;
  std::int64_t TIME = 0;  // last change, seconds since the epoch
  std::int64_t SIZE = 0;  // bytes
  std::string NAME;       // the whole name, never with a directory
  // The identity of the file found, read from its status with SIZE and TIME
  // when the search looks at what it delivers (details on): the same
  // device and inode and, where the file system keeps the time a file was
  // created, the same creation time (a freed inode number is soon handed out
  // again). Without details nothing is read: identified stays false, and the
  // check before an erase takes the file the name leads to at its turn.
  bool identified = false;
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth = -1;  // nanoseconds since the epoch; -1 when not kept
  // How the file looked when it was found, with SIZE: the last change and
  // the last status change (ctime), nanoseconds since the epoch. A shown
  // file that no longer looks so is not the file shown: many file systems
  // hand out inode numbers again, or make them up, and keep no creation
  // time.
  std::int64_t modified = 0;
  std::int64_t changed = 0;
  // The caller's promise for every file delivered while it is set: nothing
  // is written or asked between files, and each file is checked and erased
  // in turn (OpenCheck, CloseFile, EraseFile) until one of them fails or
  // the program ends. Without details only: the search may then read and
  // check the files ahead, on several threads, and erase a batch of files
  // that all passed their checks at once (see EraseFile).
  bool batched = false;
  std::shared_ptr<SearchBatch> batch;  // what was read ahead
};

// Starts a search for `spec`: its directory part literally ("." when it has
// none), its name part as a wildcard pattern. Delivers regular files only,
// never names beginning with ".". With `details` false nothing is looked up
// for a name the directory lists as a regular file or of unknown type:
// SIZE and TIME stay 0 and the identity unknown, which spares a status call
// per file, and whether the name still leads to a regular file is left to
// the check before the erase. `batched` sets the record's promise of that
// name. Returns 0 when a file was delivered into `rec`, else a non-zero
// error number (no match, or a directory that can't be searched).
int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details, bool batched = false);

// The next match of the search in `rec`, as FINDFIRST.
int FINDNEXT(SEARCHREC& rec);

// The unpacked local date and time of a file.
struct DATETIME {
  int YEAR = 0, MONTH = 0, DAY = 0, HOUR = 0, MIN = 0, SEC = 0;
};

// Local calendar fields (TZ honoured) of a TIME.
DATETIME UNPACKTIME(std::int64_t time);

#endif
