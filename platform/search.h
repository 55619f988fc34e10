// SPDX-License-Identifier: MIT
// Directory search by file spec: FINDFIRST and FINDNEXT over a streamed
// directory.
#ifndef ZAP_PLATFORM_SEARCH_H
#define ZAP_PLATFORM_SEARCH_H

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/core/errors.h"

// The attributes a search tells the entries of a directory by, and the mask
// it is given. An ordinary file, read-only or not, is offered by every
// search; a hidden file, a system file or a directory only by a search whose
// mask names that attribute. ARCHIVE, the mask of every search of the
// program, names none of them: ordinary files only.
inline constexpr std::uint8_t kHidden = 0x02, kSystemFile = 0x04,
                              kDirectory = 0x10;
inline constexpr std::uint8_t ARCHIVE = 0x20;

// Whether a search with the mask `attr` offers an entry with the attributes
// `attributes`. Pure.
constexpr bool Offers(std::uint8_t attr, std::uint8_t attributes) {
  return (attributes & (kHidden | kSystemFile | kDirectory) & ~attr) == 0;
}

// Matches the names of every search started from now on as UTF-8 (a "?" is
// one whole character) or byte by byte: the console's character set, set
// once at start-up. UTF-8 until then.
void MatchNamesAsUtf8(bool utf8);

// The open directory of one search and its read buffer. Opaque.
struct DirStream;

// Who a file is, as a status reading of its name tells: its device and
// inode and, where the file system keeps them, the time it was created and
// its inode's generation (a freed inode number is soon handed out again;
// its new file has a later creation time and, on the file systems that
// count them, another generation).
struct FileIdentity {
  std::uint64_t device = 0;
  std::uint64_t inode = 0;
  std::int64_t birth = -1;  // ns since the epoch; -1 when not kept
  // As the file system gives it, to be compared only; -1 when not known.
  std::int64_t generation = -1;
};

// Two readings of the same kind describe the same file: the same device and
// inode, and the same creation time and generation where both readings have
// one. A directory entry's inode number, or the directory's device, would
// not do (overlayfs and some FUSE file systems differ there). Pure.
constexpr bool SameFile(const FileIdentity& a, const FileIdentity& b) {
  return a.device == b.device && a.inode == b.inode &&
         (a.birth < 0 || b.birth < 0 || a.birth == b.birth) &&
         (a.generation == -1 || b.generation == -1 ||
          a.generation == b.generation);
}

// How a file looks: its size, its last change and its last status change
// (ctime), ns since the epoch as finely as the file system keeps them. A
// file that was shown and no longer looks so is not the file shown: many
// file systems hand out inode numbers again, or make them up, and keep no
// creation time, but whatever writes a file, renames it or replaces it
// moves its last status change.
struct FileLook {
  std::int64_t size = 0;
  std::int64_t modified = 0;
  std::int64_t changed = 0;
};

// The two readings look alike. Pure.
constexpr bool SameLook(const FileLook& a, const FileLook& b) {
  return a.size == b.size && a.modified == b.modified && a.changed == b.changed;
}

// One directory search and the file it last delivered. All of the search's
// state is in the record: a copy goes on by itself, and advancing a copy
// never moves the original (the copies share the open directory, which each
// record repositions to its own place when it reads on).
struct SEARCHREC {
  std::shared_ptr<DirStream> FILL;  // the directory and what was read of it
  std::string pattern;              // the name part of the spec
  bool utf8 = true;                 // how `pattern` matches names
  std::uint64_t resume = 0;         // where this record's search goes on
  bool details = false;             // SIZE and TIME read for every file
  std::uint8_t ATTR = 0;            // the mask the search was started with
  std::int64_t TIME = 0;            // last change, seconds since the epoch
  std::int64_t SIZE = 0;            // bytes
  std::string NAME;                 // the whole name, never with a directory
  // Who the file found is and how it looked, read from its status with
  // SIZE and TIME (look.size is SIZE) when the search looks at what it
  // delivers (details on). Without details nothing is read: identified
  // stays false, and the check before an erase takes the file the name
  // leads to at its turn.
  bool identified = false;
  FileIdentity identity;
  FileLook look;
  // The directory lists the name, but its status could not be read (other
  // than because it is gone): nothing is known of the file, and its check
  // refuses it. Only a search that reads details finds this out.
  bool unreadable = false;
};

// Starts a search for `spec`: its directory part literally ("." when it has
// none), its name part as a wildcard pattern. Delivers regular files only,
// as the mask `attr` allows. With `details` false (nothing of the files
// will be shown) nothing is looked up for a name the directory lists as a
// regular file or of unknown type: SIZE and TIME stay 0 and the identity
// unknown, which spares a status call per file, and whether the name still
// leads to a regular file is left to the check before the erase. The whole
// search keeps the `details` it was started with. A name pattern without
// "*" or "?" names one file: it is looked up (one status call), not
// searched for, so it is found in a directory that may be searched but not
// listed, and as the file system resolves names.
//
// Returns 0 when a file was delivered into `rec`, else a non-zero error
// number: kNotFound when nothing (more) matched, kPathNotFound (or
// kNotFound) when the spec's directory leads nowhere, and any other number
// when a directory that exists could not be read, at its opening or in the
// middle (see SearchFailed).
int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details);

// The next match of the search in `rec`, as FINDFIRST.
int FINDNEXT(SEARCHREC& rec);

// Whether a search's non-zero result is a failure (a directory that exists
// but could not be read: no permission, an I/O error, no memory ...) rather
// than the end of its matches or a path that leads nowhere. Pure.
constexpr bool SearchFailed(int doserror) {
  return doserror != 0 && doserror != doserror::kNotFound &&
         doserror != doserror::kPathNotFound;
}

// The unpacked local date and time of a file.
struct DATETIME {
  int YEAR = 0, MONTH = 0, DAY = 0, HOUR = 0, MIN = 0, SEC = 0;
};

// Local calendar fields (TZ honoured) of a TIME.
DATETIME UNPACKTIME(std::int64_t time);

#endif
