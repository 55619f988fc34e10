// SPDX-License-Identifier: MIT
#include "platform/search.h"

#include <sys/types.h>

#include <cerrno>
#include <ctime>
#include <string>

#include "platform/core/errors.h"
#include "platform/core/pattern.h"
#include "platform/posix/dir.h"

// Times and sizes of files are 64 bits through and through: a 32-bit time_t
// wraps in 2038, and 32-bit status calls fail for files over 2 GiB
// (EOVERFLOW). The build asks for both (_TIME_BITS, _FILE_OFFSET_BITS).
static_assert(sizeof(std::time_t) == 8, "time_t must have 64 bits");
static_assert(sizeof(off_t) == 8, "off_t must have 64 bits");

namespace {

bool g_utf8 = true;  // how the searches started from now on match names

// What the status of a delivered name says.
enum class Seen {
  kGone,        // gone, or no regular file: not delivered
  kUnreadable,  // delivered, for the check to refuse
  kFile,        // a regular file, `status` filled
};

// A file that is to be shown is read as the file system itself has it now
// (its check compares that reading with another such).
Seen Examine(int dirfd, const std::string& name, bool shown,
             NameStatus& status) {
  if (const int error =
          NameStatusOf(dirfd, name.c_str(), status,
                       shown ? Reading::kFresh : Reading::kCached);
      error != 0) {
    // A name that is gone, or a path that leads nowhere, is nothing to
    // deliver; any other failure is no reason to pass a file over.
    const bool nowhere = error == ENOENT || error == ENOTDIR ||
                         error == ENAMETOOLONG || error == ELOOP;
    return nowhere ? Seen::kGone : Seen::kUnreadable;
  }
  return status.regular ? Seen::kFile : Seen::kGone;
}

// What the record tells of the file it delivers: nothing but its name, or
// with `status` what that says; without one, the values of a status never
// read (no creation time, the rest 0).
void Describe(SEARCHREC& rec, const NameStatus* status) {
  const NameStatus unread;
  const NameStatus& seen = status != nullptr ? *status : unread;
  rec.unreadable = false;
  rec.identified = status != nullptr;
  rec.SIZE = seen.look.size;
  rec.TIME = seen.time;
  rec.identity = seen.identity;
  rec.look = seen.look;
}

// The search for a name without wildcards: one status call on it, no
// reading of the directory, which may be one the user may search but not
// list. Hidden names are offered only where the mask names kHidden.
int LookUp(SEARCHREC& rec) {
  if (!Offers(rec.ATTR, rec.pattern[0] == '.' ? kHidden : 0)) {
    return doserror::kNotFound;
  }
  rec.NAME = rec.pattern;
  Describe(rec, nullptr);
  NameStatus status;
  switch (Examine(DirectoryFd(*rec.FILL), rec.NAME, rec.details, status)) {
    case Seen::kGone:
      return doserror::kNotFound;
    case Seen::kUnreadable:
      rec.unreadable = true;
      return 0;
    case Seen::kFile:
      // Looked at to know it is there; kept only for a file to be shown.
      Describe(rec, rec.details ? &status : nullptr);
      return 0;
  }
  return doserror::kNotFound;
}

}  // namespace

void MatchNamesAsUtf8(bool utf8) { g_utf8 = utf8; }

int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details) {
  rec = SEARCHREC{};
  rec.ATTR = attr;
  rec.details = details;
  rec.utf8 = g_utf8;
  const SpecParts parts = SplitSpec(spec);
  if (parts.pattern.empty()) {
    return doserror::kNotFound;
  }
  // The directory part is a path of the user's; it must hold no NUL to be
  // passed on, which a command-line parameter never does.
  const std::string directory(parts.directory);
  if (directory.find('\0') != std::string::npos) {
    return doserror::kPathNotFound;
  }
  const bool literal = IsLiteral(parts.pattern);
  if (const int error = OpenDirStream(directory.c_str(), !literal, rec.FILL);
      error != 0) {
    return ErrorNumber(error);
  }
  rec.pattern.assign(parts.pattern);
  rec.resume = 0;
  return literal ? LookUp(rec) : FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  DirStream* stream = rec.FILL.get();
  // A name without wildcards was looked up by FINDFIRST: nothing follows.
  if (stream == nullptr || IsLiteral(rec.pattern)) {
    return doserror::kNotFound;
  }
  for (;;) {
    DirEntry entry;
    if (const int got = NextDirEntry(*stream, rec.resume, entry); got != 0) {
      return got == kEndOfDirectory ? doserror::kNotFound : ErrorNumber(got);
    }
    rec.resume = entry.resume;
    if (!Offered(rec, entry)) {
      continue;
    }
    rec.NAME.assign(entry.name);
    // The entry's type and inode number are hints only: some file systems
    // give no type or no inode number here, and overlayfs gives the upper
    // layer's inode where a status call gives the original's. Only a
    // status call says what the name leads to.
    Describe(rec, nullptr);
    if (!rec.details) {
      return 0;
    }
    NameStatus status;
    switch (Examine(DirectoryFd(*stream), rec.NAME, rec.details, status)) {
      case Seen::kGone:
        continue;
      case Seen::kUnreadable:
        rec.unreadable = true;
        return 0;
      case Seen::kFile:
        Describe(rec, &status);
        return 0;
    }
  }
}

DATETIME UNPACKTIME(std::int64_t time) {
  const std::time_t when = time;
  std::tm local{};
  DATETIME dt;
  if (localtime_r(&when, &local) == nullptr) {
    return dt;
  }
  dt.YEAR = local.tm_year + 1900;
  dt.MONTH = local.tm_mon + 1;
  dt.DAY = local.tm_mday;
  dt.HOUR = local.tm_hour;
  dt.MIN = local.tm_min;
  dt.SEC = local.tm_sec;
  return dt;
}
