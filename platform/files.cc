#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console.h"
#include "platform/errors.h"
#include "platform/search_internal.h"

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
            STATX_TYPE | STATX_MODE | STATX_INO |
                (found.BIRTH >= 0 ? STATX_BTIME : 0U),
            &st) != 0) {
    result = ERRORNUMBER(errno);
  } else if (makedev(st.stx_dev_major, st.stx_dev_minor) != found.DEVICE ||
             st.stx_ino != found.INODE ||
             (found.BIRTH >= 0 && BIRTHTIME(st) != found.BIRTH)) {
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

void ERASEFILE(const SEARCHREC& found) {
  if (found.FILL == nullptr) {
    RUNTIMEERROR(doserror::NOTFOUND, ATERASE);
  }
  if (unlinkat(found.FILL->FD, found.NAME.c_str(), 0) != 0) {
    RUNTIMEERROR(ERRORNUMBER(errno), ATERASE);
  }
}
