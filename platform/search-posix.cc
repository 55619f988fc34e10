// SPDX-License-Identifier: MIT
#include <cerrno>
#include <ctime>
#include <string>

#include "platform/dir_internal.h"
#include "platform/errors.h"
#include "platform/pattern.h"
#include "platform/search.h"

namespace {

bool g_utf8 = true;  // how the searches started from now on match names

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
  if (const int error = OpenDirStream(directory.c_str(), rec.FILL);
      error != 0) {
    return ErrorNumber(error);
  }
  rec.pattern.assign(parts.pattern);
  rec.resume = 0;
  return FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  DirStream* stream = rec.FILL.get();
  if (stream == nullptr) {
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
    rec.identified = false;
    rec.SIZE = rec.TIME = 0;
    rec.device = rec.inode = 0;
    rec.birth = -1;
    rec.modified = rec.changed = 0;
    if (rec.details) {
      NameStatus status;
      if (NameStatusOf(DirectoryFd(*stream), rec.NAME.c_str(), status) != 0 ||
          !status.regular) {
        continue;
      }
      rec.SIZE = status.size;
      rec.TIME = status.time;
      rec.device = status.device;
      rec.inode = status.inode;
      rec.birth = status.birth;
      rec.modified = status.modified;
      rec.changed = status.changed;
      rec.identified = true;
    }
    return 0;
  }
}

DATETIME UNPACKTIME(std::int64_t time) {
  const auto when = static_cast<std::time_t>(time);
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
