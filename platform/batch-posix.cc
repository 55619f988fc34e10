// SPDX-License-Identifier: MIT
// Batched searches: the files of a run that writes and asks nothing between
// them are read and checked a batch at a time, on up to kThreads threads,
// and a batch whose files all passed is erased on those threads too. Each
// file's check and erase result is kept and handed out in directory order,
// when the pass asks for it, so that the pass sees what the one-threaded
// search, check and erase would have given it.
//
// Why this shape: the erases of one directory queue on the directory's lock
// in the kernel, and a single thread erasing in order does no better than
// one name per system call; the status and access checks, and the lookups
// the erases start with, run side by side. Erasing out of order is only
// done where nothing tells the files apart: a batch with a refusal or a
// vanished file, or in a directory where an erase can be foreseen to fail,
// is erased one file after the other, in order, so that a refusal leaves
// every file after it in place and a failing erase is the first one. The
// threads live for one step of one batch: between the pass's calls none
// runs, so every way out of the program (which the pass takes) finds the
// process alone, and a signal, blocked on the helpers, is taken by the main
// thread.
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
#include <string>
#include <thread>
#include <vector>

#include "platform/batch_internal.h"
#include "platform/console.h"
#include "platform/console_internal.h"
#include "platform/errors.h"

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
// where it is
// sticky and someone else's: there erases go one by one, in order.
// `device` gets its device.
bool ErasesExpectedToWork(int dirfd, std::uint64_t& device) {
  struct stat st {};
  if (fstat(dirfd, &st) != 0 ||
      ((st.st_mode & S_ISVTX) != 0 && st.st_uid != geteuid())) {
    return false;
  }
  NameStatus status;
  if (NameStatusOf(dirfd, ".", status) != 0 || status.append_only) {
    return false;
  }
  device = status.device;
  return faccessat(dirfd, ".", W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

struct SearchBatch {
  struct File {
    std::size_t name = 0;  // where its name begins in `names`
    std::uint64_t resume = 0;
    int check = 0;
    int erase = 0;
    bool erasable = false;  // no mount point, on the directory's device
    FileHandle target;
  };
  const DirStream* stream = nullptr;
  std::uint64_t start = 0;  // where the search stood before files[0]
  std::vector<File> files;
  std::string names;      // the names, each ended by a NUL
  std::size_t next = 0;   // the file delivered next
  bool together = false;  // the batch is erased at once
  bool erased = false;
  std::uint64_t writes = 0;  // console writes when it was checked

  const char* Name(const File& file) const { return names.c_str() + file.name; }

  // The file `found` describes, when it is the one delivered last.
  File* Current(const SEARCHREC& found) {
    if (stream != found.FILL.get() || next == 0 || next > files.size()) {
      return nullptr;
    }
    File& file = files[next - 1];
    return file.resume == found.resume && found.NAME == Name(file) ? &file
                                                                   : nullptr;
  }
};

namespace {

// Reads the next batch of matching files after `rec.resume` and checks them.
// 0, or the error number FINDNEXT gives when nothing matched.
int FillBatch(SEARCHREC& rec, SearchBatch& batch) {
  DirStream& stream = *rec.FILL;
  batch.stream = &stream;
  batch.start = rec.resume;
  batch.files.clear();
  batch.names.clear();
  batch.next = 0;
  batch.together = false;
  batch.erased = false;
  const bool utf8 = ConsoleUtf8();
  std::uint64_t at = rec.resume;
  int ended = doserror::kNotFound;
  while (batch.files.size() < kBatchFiles) {
    DirEntry entry;
    const int got = NextDirEntry(stream, at, entry);
    if (got <= 0) {
      ended = got == 0 ? doserror::kNotFound : ErrorNumber(-got);
      break;
    }
    at = entry.resume;
    if (!Offered(entry, rec.pattern, utf8)) {
      continue;
    }
    SearchBatch::File& file = batch.files.emplace_back();
    file.name = batch.names.size();
    file.resume = at;
    batch.names.append(entry.name);
    batch.names.push_back('\0');
  }
  if (batch.files.empty()) {
    return ended;
  }

  const int dirfd = DirectoryFd(stream);
  std::uint64_t device = 0;
  const bool expected =
      batch.files.size() >= kSharedFiles && ErasesExpectedToWork(dirfd, device);
  batch.writes = ConsoleWrites();
  RunShared(batch.files.size(), [&](std::size_t i) {
    SearchBatch::File& file = batch.files[i];
    NameStatus status;
    file.check =
        CheckName(dirfd, batch.Name(file), nullptr, file.target, status);
    file.erasable = !status.mount_root && status.device == device;
  });
  batch.together = expected && Threads() > 1;
  for (SearchBatch::File& file : batch.files) {
    file.target.writes = batch.writes;
    batch.together = batch.together && file.check == 0 && file.erasable;
  }
  return 0;
}

// Erases `name`; a file gone since its check, which nothing showed, is
// passed over as one gone before it.
int EraseName(int dirfd, const char* name) {
  if (unlinkat(dirfd, name, 0) == 0 || errno == ENOENT) {
    return 0;
  }
  return ErrorNumber(errno);
}

}  // namespace

int NextBatched(SEARCHREC& rec) {
  const bool follows =
      rec.batch != nullptr && rec.batch->stream == rec.FILL.get() &&
      rec.batch->next < rec.batch->files.size() &&
      rec.resume == (rec.batch->next == 0
                         ? rec.batch->start
                         : rec.batch->files[rec.batch->next - 1].resume);
  if (!follows) {
    // The files checked already are handed out first; only a new batch
    // needs the threads.
    if (Threads() < 2) {
      return kUnbatched;
    }
    if (rec.batch == nullptr) {
      rec.batch = std::make_shared<SearchBatch>();
    }
    if (const int error = FillBatch(rec, *rec.batch); error != 0) {
      return error;
    }
  }
  SearchBatch& batch = *rec.batch;
  const SearchBatch::File& file = batch.files[batch.next++];
  rec.NAME.assign(batch.Name(file));
  rec.resume = file.resume;
  ForgetDetails(rec);
  return 0;
}

bool CheckedAhead(const SEARCHREC& found, int& result, FileHandle& target) {
  SearchBatch::File* file =
      found.batch != nullptr ? found.batch->Current(found) : nullptr;
  if (file == nullptr) {
    return false;
  }
  result = file->check;
  if (result == 0) {
    target = file->target;
  }
  return true;
}

bool ErasedAhead(const SEARCHREC& found, const FileHandle& target,
                 int& result) {
  SearchBatch* batch = found.batch.get();
  SearchBatch::File* file = batch != nullptr ? batch->Current(found) : nullptr;
  // Something written since the check: the name is looked at again.
  if (file == nullptr || file->check != 0 || target.writes != batch->writes ||
      target.writes != ConsoleWrites()) {
    return false;
  }
  const int dirfd = DirectoryFd(*found.FILL);
  if (!batch->together) {
    result = EraseName(dirfd, batch->Name(*file));
    return true;
  }
  if (!batch->erased) {
    // The batch is erased at once from its first file on, and only then.
    if (file != batch->files.data()) {
      batch->together = false;
      result = EraseName(dirfd, batch->Name(*file));
      return true;
    }
    batch->erased = true;
    RunShared(batch->files.size(), [&](std::size_t i) {
      SearchBatch::File& each = batch->files[i];
      each.erase = EraseName(dirfd, batch->Name(each));
    });
  }
  result = file->erase;
  return true;
}
