#include "platform/files.h"

#include <fcntl.h>
#include <sys/stat.h>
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
  const int fd = openat(found.FILL->FD, found.NAME.c_str(),
                        O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) {
    return ERRORNUMBER(errno);
  }
  struct stat st {};
  int result = 0;
  if (fstat(fd, &st) != 0) {
    result = ERRORNUMBER(errno);
  } else if (!S_ISREG(st.st_mode)) {
    result = doserror::REFUSED;
  } else if (st.st_dev != found.DEVICE || st.st_ino != found.INODE) {
    // Another file took the name since it was found.
    result = doserror::NOTFOUND;
  } else if ((st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0) {
    // A file nobody may write is read-only, for the superuser too.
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
