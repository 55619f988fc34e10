// SPDX-License-Identifier: MIT
#include "platform/search.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <ctime>
#include <vector>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/pattern.h"
#include "platform/search_internal.h"

namespace {

// Large reads spread the cost of each system call over many entries; the
// buffer is the only memory a search holds, however big the directory.
constexpr std::size_t kReadSize = std::size_t{256} * 1024;

// The kernel's entry layout for getdents64.
struct RawEntry {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

long ReadEntries(int fd, char* buffer, std::size_t size) {
  return syscall(SYS_getdents64, fd, buffer, size);
}

bool Hidden(const char* name) { return name[0] == '.'; }

// The time now, in nanoseconds since the epoch (no system call).
std::int64_t Now() {
  struct timespec now {};
  clock_gettime(CLOCK_REALTIME, &now);
  return NANOSECONDS(now.tv_sec, now.tv_nsec);
}

// Fills SIZE, TIME and the identity from a status call. False when the entry
// is not (or no longer) a regular file.
bool StatEntry(int dirfd, SEARCHREC& rec) {
  struct statx st {};
  if (statx(dirfd, rec.NAME.c_str(), AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_SIZE | STATX_MTIME | STATX_INO | STATX_BTIME,
            &st) != 0) {
    return false;
  }
  if (!S_ISREG(st.stx_mode)) {
    return false;
  }
  rec.SIZE = static_cast<std::int64_t>(st.stx_size);
  rec.TIME = st.stx_mtime.tv_sec;
  rec.DEVICE = makedev(st.stx_dev_major, st.stx_dev_minor);
  rec.INODE = st.stx_ino;
  rec.BIRTH = BIRTHTIME(st);
  rec.BORNBY = -1;
  return true;
}

}  // namespace

DIRSTREAM::~DIRSTREAM() {
  if (FD >= 0) {
    close(FD);
  }
}

int FINDFIRST(std::string_view spec, std::uint8_t attr, SEARCHREC& rec,
              bool details) {
  rec = SEARCHREC{};
  rec.ATTR = attr;
  rec.DETAILS = details;
  const SPECPARTS parts = SPLITSPEC(spec);
  if (parts.PATTERN.empty()) {
    return doserror::NOTFOUND;
  }
  // The directory part is a path of the user's; it must hold no NUL to be
  // passed on, which a command-line parameter never does.
  const std::string directory(parts.DIRECTORY);
  if (directory.find('\0') != std::string::npos) {
    return doserror::PATHNOTFOUND;
  }
  const int fd =
      open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
  if (fd < 0) {
    return ERRORNUMBER(errno);
  }
  auto stream = std::make_shared<DIRSTREAM>();
  stream->FD = fd;
  struct stat st {};
  if (fstat(fd, &st) == 0) {
    stream->DEVICE = st.st_dev;
  }
  rec.FILL = std::move(stream);
  rec.PATTERN.assign(parts.PATTERN);
  rec.RESUME = 0;
  return FINDNEXT(rec);
}

int FINDNEXT(SEARCHREC& rec) {
  DIRSTREAM* stream = rec.FILL.get();
  if (stream == nullptr) {
    return doserror::NOTFOUND;
  }
  // Another copy of this search moved the stream: go back to where this one
  // stands. The position is the directory's own cookie of the entry last
  // delivered, which stays valid while the directory is open.
  if (stream->POSITION != rec.RESUME) {
    if (lseek(stream->FD, static_cast<off_t>(rec.RESUME), SEEK_SET) < 0) {
      return ERRORNUMBER(errno);
    }
    stream->POSITION = rec.RESUME;
    stream->USED = stream->FILLED = 0;
    stream->ATEND = false;
  }
  const bool utf8 = CONSOLEUTF8();
  for (;;) {
    if (stream->USED >= stream->FILLED) {
      if (stream->ATEND) {
        return doserror::NOTFOUND;
      }
      if (stream->BUFFER.empty()) {
        stream->BUFFER.resize(kReadSize);
      }
      // Taken before the read: every file it delivers existed by then.
      stream->READTIME = Now();
      const long got =
          ReadEntries(stream->FD, stream->BUFFER.data(), stream->BUFFER.size());
      if (got <= 0) {
        stream->ATEND = true;
        return got == 0 ? doserror::NOTFOUND : ERRORNUMBER(errno);
      }
      stream->USED = 0;
      stream->FILLED = static_cast<std::size_t>(got);
    }
    RawEntry entry{};
    const char* raw = stream->BUFFER.data() + stream->USED;
    std::memcpy(&entry, raw, offsetof(RawEntry, name));
    const char* name = raw + offsetof(RawEntry, name);
    stream->USED += entry.reclen;
    stream->POSITION = static_cast<std::uint64_t>(entry.off);

    if (Hidden(name)) {
      continue;
    }
    if (entry.type != DT_REG && entry.type != DT_UNKNOWN) {
      continue;
    }
    const std::string_view found(name);
    if (!MATCHNAME(rec.PATTERN, found, utf8)) {
      continue;
    }
    rec.NAME.assign(found);
    rec.RESUME = stream->POSITION;
    if (rec.DETAILS || entry.type == DT_UNKNOWN) {
      if (!StatEntry(stream->FD, rec)) {
        continue;
      }
    } else {
      rec.SIZE = 0;
      rec.TIME = 0;
      rec.DEVICE = stream->DEVICE;
      rec.INODE = entry.ino;
      rec.BIRTH = -1;
      rec.BORNBY = stream->READTIME;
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
