// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/batch_internal.h"
#include "platform/console_internal.h"
#include "platform/dir_internal.h"
#include "platform/errors.h"
#include "platform/files.h"

namespace {

FileHandle IdentityOf(const NameStatus& status) {
  FileHandle file{status.device, status.inode, status.birth, ConsoleWrites()};
  file.size = status.size;
  file.modified = status.modified;
  file.changed = status.changed;
  return file;
}

// Two status readings of a name describe the same file: the same device and
// inode, and the same creation time where both readings have one (a freed
// inode number is soon handed out again). Readings of the same kind only:
// a directory entry's inode number, or the directory's device, would not do
// (overlayfs and some FUSE file systems differ there).
bool SameFile(const FileHandle& a, const FileHandle& b) {
  return a.device == b.device && a.inode == b.inode &&
         (a.birth < 0 || b.birth < 0 || a.birth == b.birth);
}

// A file that was shown is still the file shown only while it looks the
// same: FUSE file systems over others reuse their inode numbers, some make
// them up from the path, and network file systems let another machine
// replace a file behind the client's back, with no creation time to tell.
// Whatever writes the file, renames it or replaces it moves its last
// status change.
bool LooksAsShown(const FileHandle& shown, const FileHandle& now) {
  return !shown.looked ||
         (shown.size == now.size && shown.modified == now.modified &&
          shown.changed == now.changed);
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

int CheckName(int dirfd, const char* name, const FileHandle* expected,
              FileHandle& target, NameStatus& status) {
  target = FileHandle{};
  const bool identified = expected != nullptr;
  // A write open would say what we need, but on overlayfs it first copies
  // the whole file up into the upper layer, it breaks other processes'
  // leases and file watchers see a write. The status of the name and an
  // access check for the effective user say the same without touching it.
  if (const int error = NameStatusOf(dirfd, name, status); error != 0) {
    return error == ENOENT && !identified ? kVanished : ErrorNumber(error);
  }
  if (!status.regular) {
    return identified ? doserror::kNotFound : kVanished;
  }
  FileHandle checked = IdentityOf(status);
  if (identified &&
      (!SameFile(checked, *expected) || !LooksAsShown(*expected, checked))) {
    // Another file took the name since it was found, or it changed.
    return doserror::kNotFound;
  }
  checked.looked = identified && expected->looked;
  // A file nobody may write is read-only, for the superuser too; an
  // append-only file refuses a write open whoever asks. An immutable one is
  // refused by the access check below.
  if (!status.write_bits || status.append_only) {
    return doserror::kRefused;
  }
  // Permissions for the effective user, an immutable file, and a read-only
  // file system or mount. A running program's text may be deleted, as on every
  // Unix, so what a write open would add there (ETXTBSY) is no refusal.
  if (const int error = AccessFor(dirfd, name); error != 0) {
    return error == ENOENT && !identified ? kVanished : ErrorNumber(error);
  }
  target = checked;
  return 0;
}

int OpenCheck(const SEARCHREC& found, FileHandle& target) {
  target = FileHandle{};
  if (found.FILL == nullptr) {
    return doserror::kNotFound;
  }
  if (int result = 0; found.batched && CheckedAhead(found, result, target)) {
    return result;
  }
  FileHandle expected{found.device, found.inode, found.birth};
  expected.looked = found.identified;
  expected.size = found.SIZE;
  expected.modified = found.modified;
  expected.changed = found.changed;
  NameStatus status;
  return CheckName(DirectoryFd(*found.FILL), found.NAME.c_str(),
                   found.identified ? &expected : nullptr, target, status);
}

int CloseFile(FileHandle& /*target*/) { return 0; }

int EraseFile(const SEARCHREC& found, const FileHandle& target) {
  if (found.FILL == nullptr) {
    return doserror::kNotFound;
  }
  if (int result = 0; found.batched && ErasedAhead(found, target, result)) {
    return result;
  }
  // Nothing was shown of a file its search delivered unlooked at: gone
  // before its erase, by another process's hand, it is gone as asked, as
  // one gone before its check is passed over.
  const bool unseen = !found.identified;
  const int dirfd = DirectoryFd(*found.FILL);
  if (target.writes != ConsoleWrites()) {
    NameStatus status;
    if (const int error = NameStatusOf(dirfd, found.NAME.c_str(), status);
        error != 0) {
      return error == ENOENT && unseen ? 0 : ErrorNumber(error);
    }
    if (!status.regular || !SameFile(target, IdentityOf(status)) ||
        !LooksAsShown(target, IdentityOf(status))) {
      return doserror::kNotFound;
    }
  }
  if (unlinkat(dirfd, found.NAME.c_str(), 0) != 0) {
    return errno == ENOENT && unseen ? 0 : ErrorNumber(errno);
  }
  return 0;
}
