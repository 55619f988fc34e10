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

constexpr unsigned kStatusWanted =
    STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME;

// The status of the name itself, relative to the search's directory: no link
// followed, no automount set off, nothing opened.
int StatusOf(const SEARCHREC& found, struct statx& st) {
  if (statx(found.FILL->FD, found.NAME.c_str(),
            AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT, kStatusWanted, &st) != 0) {
    return errno;
  }
  return 0;
}

FILEHANDLE IdentityOf(const struct statx& st) {
  return {makedev(st.stx_dev_major, st.stx_dev_minor), st.stx_ino,
          BIRTHTIME(st)};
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

bool HasAttribute(const struct statx& st, std::uint64_t attribute) {
  return (st.stx_attributes_mask & attribute) != 0 &&
         (st.stx_attributes & attribute) != 0;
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
  struct statx st {};
  if (const int error = StatusOf(found, st); error != 0) {
    return error == ENOENT && !found.IDENTIFIED ? VANISHED : ERRORNUMBER(error);
  }
  const FILEHANDLE checked = IdentityOf(st);
  if (!S_ISREG(st.stx_mode)) {
    return found.IDENTIFIED ? doserror::NOTFOUND : VANISHED;
  }
  if (found.IDENTIFIED &&
      !SameFile(checked, {found.DEVICE, found.INODE, found.BIRTH})) {
    // Another file took the name since it was found.
    return doserror::NOTFOUND;
  }
  // A file nobody may write is read-only, for the superuser too; immutable
  // and append-only files refuse a write open whoever asks.
  if ((st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
      HasAttribute(st, STATX_ATTR_IMMUTABLE) ||
      HasAttribute(st, STATX_ATTR_APPEND)) {
    return doserror::REFUSED;
  }
  // Permissions for the effective user, and a read-only file system or
  // mount. A running program's text may be deleted, as on every Unix, so
  // what a write open would add there (ETXTBSY) is no refusal.
  if (faccessat(found.FILL->FD, found.NAME.c_str(), R_OK | W_OK,
                AT_EACCESS | AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT && !found.IDENTIFIED ? VANISHED : ERRORNUMBER(errno);
  }
  target = checked;
  return 0;
}

void CLOSEFILE(FILEHANDLE& /*target*/) {}

void ERASEFILE(const SEARCHREC& found, const FILEHANDLE& target, bool recheck) {
  if (found.FILL == nullptr) {
    RUNTIMEERROR(doserror::NOTFOUND, ATERASE);
  }
  if (recheck) {
    struct statx st {};
    if (const int error = StatusOf(found, st); error != 0) {
      RUNTIMEERROR(ERRORNUMBER(error), ATERASE);
    }
    if (!S_ISREG(st.stx_mode) || !SameFile(target, IdentityOf(st))) {
      RUNTIMEERROR(doserror::NOTFOUND, ATERASE);
    }
  }
  if (unlinkat(found.FILL->FD, found.NAME.c_str(), 0) != 0) {
    RUNTIMEERROR(ERRORNUMBER(errno), ATERASE);
  }
}
