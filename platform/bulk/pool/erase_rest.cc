// SPDX-License-Identifier: MIT
// The rest of a search erased by the bulk step's worker pool
// (pool.cc): the matches are read on from where the search stands,
// each is checked as the open step checks a name it did not look at before,
// and erased in directory order once every file before it has passed. The
// pool hands back the first file that failed, as checking and erasing one
// file after the other would have found it.
//
// What can be foreseen: where an erase would fail although the check
// passed, the erases wait for each other, so that the first to fail is the
// first in order and every file after it stays. That is the whole
// directory where the user may not write it (a read-only file system and
// an immutable directory included), where it is append-only, or where it
// is sticky and someone else's; and a file that something is mounted on,
// or that is on another device than its directory.
//
// With a report between files the files are checked and erased one after
// the other, each at its turn (in_turn.cc).
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/bulk.h"
#include "platform/bulk/pool/pool.h"
#include "platform/core/errors.h"
#include "platform/core/pattern.h"
#include "platform/files.h"
#include "platform/posix/dir.h"
#include "platform/posix/namecheck.h"
#include "platform/posix/retry.h"
#include "platform/search.h"

namespace {

// Would an erase in the directory `dirfd` go well for every file of it the
// check passed? `device` gets its device.
bool ErasesExpectedToWork(int dirfd, std::uint64_t& device) {
  struct stat st {};
  if (Retried([&] { return fstat(dirfd, &st); }) != 0 ||
      ((st.st_mode & S_ISVTX) != 0 && st.st_uid != geteuid())) {
    return false;
  }
  NameStatus status;
  if (NameStatusOf(dirfd, ".", status) != 0 || status.append_only) {
    return false;
  }
  device = status.identity.device;
  return Retried([&] {
           return faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS);
         }) == 0;
}

// The steering's changes, for the benchmark, on standard error.
void TraceSteering(const char* change) {
  std::fprintf(stderr, "zapFiles: bulk steering: %s\n", change);
}

// The rest of one search, as the pool handles it.
class Rest final : public PoolWork {
 public:
  Rest(const SEARCHREC& found, std::uint64_t device)
      : found_(found),
        dirfd_(DirectoryFd(*found.FILL)),
        device_(device),
        at_(found.resume) {}

  int Next(std::string& name, std::uint64_t& place) override {
    for (;;) {
      DirEntry entry;
      if (const int got = NextDirEntry(*found_.FILL, at_, entry); got != 0) {
        return got == kEndOfDirectory ? 0 : -got;
      }
      at_ = entry.resume;
      if (Offered(found_, entry)) {
        name.assign(entry.name);
        place = at_;
        return 1;
      }
    }
  }

  int Check(const char* name, bool& risky) override {
    NameStatus status;
    FileHandle target;
    const int check = CheckName(dirfd_, name, nullptr, target, status);
    risky =
        check == 0 && (status.mount_root || status.identity.device != device_);
    return check;
  }

  // A file gone since its check, which nothing showed, is passed over as
  // one gone before it.
  int Erase(const char* name) override {
    if (Retried([&] { return unlinkat(dirfd_, name, 0); }) == 0 ||
        errno == ENOENT) {
      return 0;
    }
    return ErrorNumber(errno);
  }

 private:
  const SEARCHREC& found_;
  const int dirfd_;
  const std::uint64_t device_;
  std::uint64_t at_;  // where reading goes on
};

}  // namespace

int EraseRest(SEARCHREC& found, ReportErase report, int& DOSERROR) {
  // Nothing of the rest is shown: the search looks at none of it.
  found.details = false;
  if (found.FILL == nullptr) {
    DOSERROR = doserror::kNotFound;
    return 0;
  }
  // A name without wildcards was the search's one file: nothing is read.
  if (report != nullptr || IsLiteral(found.pattern)) {
    return EraseInTurn(found, report, DOSERROR);
  }
  // What `found` tells of a file from here on is its name and place.
  found.identified = false;
  found.SIZE = found.TIME = 0;
  found.identity = FileIdentity{};
  found.look = FileLook{};
  std::uint64_t device = 0;
  const bool expected = ErasesExpectedToWork(DirectoryFd(*found.FILL), device);
  Rest rest(found, device);
  // For the benchmark, on standard error, only when asked.
  const bool stats = std::getenv("ZAP_BULK_STATS") != nullptr;
  const PoolOutcome outcome =
      RunPool(rest, !expected, stats ? TraceSteering : nullptr);
  if (stats) {
    std::fprintf(stderr,
                 "zapFiles: bulk step: %lu files, settled at %u threads (at "
                 "most %u)\n",
                 outcome.files, outcome.threads, outcome.most);
  }
  switch (outcome.kind) {
    case PoolOutcome::kRefused:
    case PoolOutcome::kEraseFailed:
      found.NAME = outcome.name;
      found.resume = outcome.place;
      return outcome.kind == PoolOutcome::kRefused ? kCheckFailed
                                                   : outcome.error;
    case PoolOutcome::kReadFailed:
      // Every file before the read that failed was dealt with: the search
      // fails there, as FINDNEXT would.
      DOSERROR = ErrorNumber(outcome.error);
      return 0;
    case PoolOutcome::kDone:
      break;
  }
  DOSERROR = doserror::kNotFound;
  return 0;
}
