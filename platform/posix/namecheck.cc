// SPDX-License-Identifier: MIT
#include "platform/posix/namecheck.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errors.h"
#include "platform/posix/retry.h"

namespace {

// May the effective user read and write `name`? Asked of the name itself:
// where the system does not take "no link followed" for this call, the
// status just read has said it is no link.
int AccessFor(int dirfd, const char* name) {
  const auto access = [&](int flags) {
    return Retried([&] { return faccessat(dirfd, name, R_OK | W_OK, flags); });
  };
  if (access(AT_EACCESS | AT_SYMLINK_NOFOLLOW) == 0) {
    return 0;
  }
  if (errno == EINVAL && access(AT_EACCESS) == 0) {
    return 0;
  }
  return errno;
}

}  // namespace

int CheckName(int dirfd, const char* name, const FileHandle* expected,
              FileHandle& target, NameStatus& status) {
  target = FileHandle{};
  const bool identified = expected != nullptr;
  const int gone = Gone(identified);
  // A write open would say what we need, but on overlayfs it first copies
  // the whole file up into the upper layer, it breaks other processes'
  // leases and file watchers see a write. The status of the name and an
  // access check for the effective user say the same without touching it.
  // A file that was shown is judged by what the file system itself says
  // now, against what it said when the file was shown: a FUSE or network
  // mount's cache would hide a change made behind it.
  const bool shown = identified && expected->looked;
  if (const int error = NameStatusOf(
          dirfd, name, status, shown ? Reading::kFresh : Reading::kCached);
      error != 0) {
    return error == ENOENT ? gone : ErrorNumber(error);
  }
  if (!status.regular) {
    return gone;
  }
  FileHandle checked;
  checked.identity = status.identity;
  checked.look = status.look;
  // FUSE file systems over others reuse their inode numbers, some make them
  // up from the path, and network file systems let another machine replace
  // a file behind the client's back, with no creation time to tell.
  if (identified && (!SameFile(status.identity, expected->identity) ||
                     !LooksAsShown(*expected, status.look))) {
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
  // file system or mount. A running program's text may be deleted, as on
  // every Unix, so what a write open would add there (ETXTBSY) is no
  // refusal.
  if (const int error = AccessFor(dirfd, name); error != 0) {
    return error == ENOENT ? gone : ErrorNumber(error);
  }
  target = checked;
  return 0;
}
