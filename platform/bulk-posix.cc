// SPDX-License-Identifier: MIT
// The rest of a search erased in batches: its files are read and checked a
// batch at a time, on up to kThreads threads, and a batch whose files all
// passed is erased on those threads too. Each file's check and erase result
// is kept and looked at in directory order, so that the caller gets what
// checking and erasing one file after the other would have given it.
//
// Why this shape: the erases of one directory queue on the directory's lock
// in the kernel, and a single thread erasing in order does no better than
// one name per system call; the status and access checks, and the lookups
// the erases start with, run side by side. Erasing out of order is only
// done where nothing tells the files apart: a batch with a refusal or a
// vanished file, or in a directory where an erase can be foreseen to fail,
// is erased one file after the other, in order, so that a refusal leaves
// every file after it in place and a failing erase is the first one. The
// threads live for one step of one batch: when EraseRest returns none runs,
// so every way out of the program (which the caller takes) finds the
// process alone, and a signal, blocked on the helpers, is taken by the main
// thread.
//
// With a report between files, or with one thread only, the files are
// checked and erased one after the other, each at its turn, as bulk.cc does.
#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/bulk.h"
#include "platform/console.h"
#include "platform/dir_internal.h"
#include "platform/errors.h"
#include "platform/files.h"
#include "platform/namecheck_internal.h"
#include "platform/pattern.h"
#include "platform/retry_internal.h"
#include "platform/search.h"

namespace {

// Threads at most, the main one included: more only wait longer on the
// directory's lock.
constexpr unsigned kThreads = 4;
// Files a batch holds at most; its memory is reused from batch to batch.
constexpr std::size_t kBatchFiles = 4096;
// Fewer files than this are checked on the main thread alone, and erased
// one by one.
constexpr std::size_t kSharedFiles = 256;
// Files a thread takes at a time.
constexpr std::size_t kChunk = 32;

// Set once a thread could not be started: from then on every search goes
// on file by file.
bool g_threads_refused = false;

unsigned Threads() {
  if (g_threads_refused) {
    return 1;
  }
  static const unsigned kCount = [] {
    unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
      const auto usable = static_cast<unsigned>(CPU_COUNT(&set));
      cores = cores == 0 ? usable : std::min(cores, usable);
    }
#endif
    return std::clamp(cores, 1U, kThreads);
  }();
  return kCount;
}

// Runs job(0) to job(count - 1), on the main thread and as many helpers as
// may and can be started. Returns when every job has run.
template <typename Job>
void RunShared(std::size_t count, const Job& job) {
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    for (;;) {
      const std::size_t from = next.fetch_add(kChunk);
      if (from >= count) {
        return;
      }
      const std::size_t to = std::min(from + kChunk, count);
      for (std::size_t i = from; i < to; ++i) {
        job(i);
      }
    }
  };
  const unsigned helpers = count >= kSharedFiles ? Threads() - 1 : 0;
  std::vector<std::thread> threads;
  if (helpers > 0) {
    threads.reserve(helpers);
    // The helpers take no signal but their own crashes: the handlers run
    // on the main thread.
    sigset_t all;
    sigset_t old;
    sigfillset(&all);
    for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
      sigdelset(&all, crash);
    }
    pthread_sigmask(SIG_SETMASK, &all, &old);
    for (unsigned h = 0; h < helpers; ++h) {
      try {
        threads.emplace_back(work);
      } catch (const std::exception&) {
        g_threads_refused = true;
        break;
      }
    }
    pthread_sigmask(SIG_SETMASK, &old, nullptr);
  }
  work();
  for (std::thread& thread : threads) {
    thread.join();
  }
}

// Would an erase in the directory `dirfd` go well for every file of it the
// check passed? Not where the user may not write it (a read-only file
// system and an immutable directory included), where it is append-only, or
// where it is sticky and someone else's: there erases go one by one, in
// order.
// `device` gets its device.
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
  device = status.device;
  return Retried([&] {
           return faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS);
         }) == 0;
}

// The files of one batch: their names and places, and what their checks
// and erases gave.
struct Batch {
  struct File {
    std::size_t name = 0;  // where its name begins in `names`
    std::uint64_t resume = 0;
    int check = 0;
    int erase = 0;
    bool erasable = false;  // no mount point, on the directory's device
  };
  std::vector<File> files;
  std::string names;      // the names, each ended by a NUL
  bool together = false;  // the batch is erased at once

  const char* Name(const File& file) const { return names.c_str() + file.name; }
};

// Reads the next batch of matching files after `found.resume` and checks
// them: 0, or when nothing matched any more what FINDNEXT would give there
// (the end of the directory, or the error of a read that failed; a read
// that fails after some files were read is made again by the next batch).
int FillBatch(const SEARCHREC& found, Batch& batch) {
  DirStream& stream = *found.FILL;
  batch.files.clear();
  batch.names.clear();
  batch.together = false;
  std::uint64_t at = found.resume;
  int ended = kEndOfDirectory;
  while (batch.files.size() < kBatchFiles) {
    DirEntry entry;
    if (const int got = NextDirEntry(stream, at, entry); got != 0) {
      ended = got;
      break;
    }
    at = entry.resume;
    if (!Offered(found, entry)) {
      continue;
    }
    Batch::File& file = batch.files.emplace_back();
    file.name = batch.names.size();
    file.resume = at;
    batch.names.append(entry.name);
    batch.names.push_back('\0');
  }
  if (batch.files.empty()) {
    return ended == kEndOfDirectory ? doserror::kNotFound : ErrorNumber(ended);
  }

  const int dirfd = DirectoryFd(stream);
  std::uint64_t device = 0;
  const bool expected =
      batch.files.size() >= kSharedFiles && ErasesExpectedToWork(dirfd, device);
  RunShared(batch.files.size(), [&](std::size_t i) {
    Batch::File& file = batch.files[i];
    NameStatus status;
    FileHandle target;
    file.check = CheckName(dirfd, batch.Name(file), nullptr, target, status);
    file.erasable = !status.mount_root && status.device == device;
  });
  batch.together = expected && Threads() > 1;
  for (const Batch::File& file : batch.files) {
    batch.together = batch.together && file.check == 0 && file.erasable;
  }
  return 0;
}

// Erases `name`; a file gone since its check, which nothing showed, is
// passed over as one gone before it.
int EraseName(int dirfd, const char* name) {
  if (Retried([&] { return unlinkat(dirfd, name, 0); }) == 0 ||
      errno == ENOENT) {
    return 0;
  }
  return ErrorNumber(errno);
}

// One file after the other, each checked at its turn.
int EraseInTurn(SEARCHREC& found, ReportErase report, int& DOSERROR) {
  FileHandle target;
  while ((DOSERROR = FINDNEXT(found)) == 0) {
    const int check = CheckOpenable(found, target);
    if (check == kVanished) {
      continue;
    }
    if (check != 0) {
      return kCheckFailed;
    }
    CloseFile(target);
    std::optional<EndingHeld> held;
    if (report != nullptr) {
      held.emplace();
      report(found.NAME);
    }
    if (const int error = EraseFile(found, target, report != nullptr);
        error != 0) {
      return error;
    }
  }
  return 0;
}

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
  found.device = found.inode = 0;
  found.birth = -1;
  Batch batch;
  batch.files.reserve(kBatchFiles);
  const int dirfd = DirectoryFd(*found.FILL);
  for (;;) {
    // The files checked already are erased first; only a new batch needs
    // the threads.
    if (Threads() < 2) {
      return EraseInTurn(found, nullptr, DOSERROR);
    }
    DOSERROR = FillBatch(found, batch);
    if (DOSERROR != 0) {
      return 0;
    }
    if (batch.together) {
      RunShared(batch.files.size(), [&](std::size_t i) {
        Batch::File& each = batch.files[i];
        each.erase = EraseName(dirfd, batch.Name(each));
      });
    }
    for (Batch::File& file : batch.files) {
      found.NAME.assign(batch.Name(file));
      found.resume = file.resume;
      if (file.check == kVanished) {
        continue;
      }
      if (file.check != 0) {
        return kCheckFailed;
      }
      if (!batch.together) {
        file.erase = EraseName(dirfd, batch.Name(file));
      }
      if (file.erase != 0) {
        return file.erase;
      }
    }
  }
}
