// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/search_internal.h"

namespace {

// True when `st` describes the file `found` names: the same device and inode
// and, where the file system keeps creation times, created when it was (or
// not after the directory read that found it).
bool SameFile(const struct statx& st, const SEARCHREC& found) {
  if (makedev(st.stx_dev_major, st.stx_dev_minor) != found.DEVICE ||
      st.stx_ino != found.INODE) {
    return false;
  }
  const std::int64_t birth = BIRTHTIME(st);
  if (birth < 0) {
    return true;
  }
  if (found.BIRTH >= 0) {
    return birth == found.BIRTH;
  }
  return found.BORNBY < 0 || birth <= found.BORNBY;
}

}  // namespace

int OPENCHECK(const SEARCHREC& found, FILEHANDLE& target) {
  target.HANDLE = -1;
  if (found.FILL == nullptr) {
    return doserror::NOTFOUND;
  }
  // Relative to the directory the search opened, so that a directory renamed
  // or replaced since can't redirect us; no link followed, and no blocking
  // open of a FIFO that took the file's place.
  const int fd =
      openat(found.FILL->FD, found.NAME.c_str(),
             O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return ERRORNUMBER(errno);
  }
  struct statx st {};
  int result = 0;
  if (statx(fd, "", AT_EMPTY_PATH,
            STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &st) != 0) {
    result = ERRORNUMBER(errno);
  } else if (!SameFile(st, found)) {
    // Another file took the name since it was found.
    result = doserror::NOTFOUND;
  } else if (!S_ISREG(st.stx_mode) ||
             (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // Only a regular file is erased, and a file nobody may write is
    // read-only, for the superuser too.
    result = doserror::REFUSED;
  }
  if (result != 0) {
    close(fd);
    return result;
  }
  target.HANDLE = fd;
  return 0;
}

void CLOSEFILE(FILEHANDLE& target) {
  const int fd = target.HANDLE;
  target.HANDLE = -1;
  if (close(fd) != 0 && errno != EINTR) {
    RUNTIMEERROR(ERRORNUMBER(errno), ATCLOSE);
  }
}

void ERASEFILE(const SEARCHREC& found, bool recheck) {
  if (found.FILL == nullptr) {
    RUNTIMEERROR(doserror::NOTFOUND, ATERASE);
  }
  if (recheck) {
    struct statx st {};
    if (statx(found.FILL->FD, found.NAME.c_str(),
              AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
              STATX_TYPE | STATX_INO | STATX_BTIME, &st) != 0) {
      RUNTIMEERROR(ERRORNUMBER(errno), ATERASE);
    }
    if (!S_ISREG(st.stx_mode) || !SameFile(st, found)) {
      RUNTIMEERROR(doserror::NOTFOUND, ATERASE);
    }
  }
  if (unlinkat(found.FILL->FD, found.NAME.c_str(), 0) != 0) {
    RUNTIMEERROR(ERRORNUMBER(errno), ATERASE);
  }
}
