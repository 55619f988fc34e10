#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/console_internal.h"
#include "platform/dir_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

FILEHANDLE IdentityOf(const NameStatus& status) {
  return {status.device, status.inode, status.birth, CONSOLEWRITES()};
}

// Two status readings of a name describe the same file: the same device and
// inode, and the same creation time where both readings have one (a freed
// inode number is soon handed out again). Readings of the same kind only:
// a directory entry's inode number, or the directory's device, would not do
// (overlayfs and some FUSE file systems differ there).
bool SameFile(const FILEHANDLE& a, const FILEHANDLE& b) {
  return a.DEVICE == b.DEVICE && a.INODE == b.INODE &&
         (a.BIRTH < 0 || b.BIRTH < 0 || a.BIRTH == b.BIRTH);
}

// May the effective user read and write `name`? Asked of the name itself:
// where the system does not take "no link followed" for this call, the
// status just read has said it is no link.
int AccessFor(int dirfd, const char* name) {
  if (faccessat(dirfd, name, R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) ==
      0) {
    return 0;
  }
  if (errno == EINVAL && faccessat(dirfd, name, R_OK | W_OK, AT_EACCESS) == 0) {
    return 0;
  }
  return errno;
}

}  // namespace

int OPENCHECK(const SEARCHREC& found, FILEHANDLE& target) {
  target = FILEHANDLE{};
  if (found.FILL == nullptr) {
    return doserror::NOTFOUND;
  }
  // A write open would say what we need, but on overlayfs it first copies
  // the whole file up into the upper layer, it breaks other processes'
  // leases and file watchers see a write. The status of the name and an
  // access check for the effective user say the same without touching it.
  const int dirfd = DirectoryFd(*found.FILL);
  NameStatus status;
  if (const int error = NameStatusOf(dirfd, found.NAME.c_str(), status);
      error != 0) {
    return error == ENOENT && !found.IDENTIFIED ? VANISHED : ERRORNUMBER(error);
  }
  if (!status.regular) {
    return found.IDENTIFIED ? doserror::NOTFOUND : VANISHED;
  }
  const FILEHANDLE checked = IdentityOf(status);
  if (found.IDENTIFIED &&
      !SameFile(checked, {found.DEVICE, found.INODE, found.BIRTH})) {
    // Another file took the name since it was found.
    return doserror::NOTFOUND;
  }
  // A file nobody may write is read-only, for the superuser too; immutable
  // and append-only files refuse a write open whoever asks.
  if (!status.write_bits || status.immutable || status.append_only) {
    return doserror::REFUSED;
  }
  // Permissions for the effective user, and a read-only file system or
  // mount. A running program's text may be deleted, as on every Unix, so
  // what a write open would add there (ETXTBSY) is no refusal.
  if (const int error = AccessFor(dirfd, found.NAME.c_str()); error != 0) {
    return error == ENOENT && !found.IDENTIFIED ? VANISHED : ERRORNUMBER(error);
  }
  target = checked;
  return 0;
}

int CLOSEFILE(FILEHANDLE& /*target*/) { return 0; }

int ERASEFILE(const SEARCHREC& found, const FILEHANDLE& target) {
  if (found.FILL == nullptr) {
    return doserror::NOTFOUND;
  }
  const int dirfd = DirectoryFd(*found.FILL);
  if (target.WRITES != CONSOLEWRITES()) {
    NameStatus status;
    if (const int error = NameStatusOf(dirfd, found.NAME.c_str(), status);
        error != 0) {
      return ERRORNUMBER(error);
    }
    if (!status.regular || !SameFile(target, IdentityOf(status))) {
      return doserror::NOTFOUND;
    }
  }
  if (unlinkat(dirfd, found.NAME.c_str(), 0) != 0) {
    return ERRORNUMBER(errno);
  }
  return 0;
}
