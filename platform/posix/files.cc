// SPDX-License-Identifier: MIT
#include "platform/files.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "platform/core/errors.h"
#include "platform/posix/dir.h"
#include "platform/posix/namecheck.h"
#include "platform/posix/retry.h"

int CheckOpenable(const SEARCHREC& found, FileHandle& target) {
  target = FileHandle{};
  if (found.FILL == nullptr) {
    return doserror::kNotFound;
  }
  FileHandle expected;
  expected.identity = found.identity;
  expected.looked = found.identified;
  expected.look = found.look;
  NameStatus status;
  return CheckName(DirectoryFd(*found.FILL), found.NAME.c_str(),
                   found.identified ? &expected : nullptr, target, status);
}

void CloseFile(FileHandle& /*target*/) {}

int EraseFile(const SEARCHREC& found, const FileHandle& target, bool waited) {
  if (found.FILL == nullptr) {
    return doserror::kNotFound;
  }
  // Nothing was shown of a file its search delivered unlooked at: gone
  // before its erase, by another process's hand, it is gone as asked, as
  // one gone before its check is passed over.
  const bool unseen = !found.identified;
  const int dirfd = DirectoryFd(*found.FILL);
  if (waited) {
    NameStatus status;
    if (const int error =
            NameStatusOf(dirfd, found.NAME.c_str(), status,
                         unseen ? Reading::kCached : Reading::kFresh);
        error != 0) {
      return error == ENOENT && unseen ? 0 : ErrorNumber(error);
    }
    if (!status.regular || !SameFile(target.identity, status.identity) ||
        !LooksAsShown(target, status.look)) {
      return doserror::kNotFound;
    }
  }
  if (Retried([&] { return unlinkat(dirfd, found.NAME.c_str(), 0); }) != 0) {
    return errno == ENOENT && unseen ? 0 : ErrorNumber(errno);
  }
  return 0;
}
