// SPDX-License-Identifier: MIT
// Directories and name status on any POSIX system: readdir, with telldir
// and seekdir for the places of the records that share a stream, and
// fstatat. Creation times and the append-only flag are read where the
// system's struct stat has them (the BSDs, macOS); an immutable file is the
// access check's to refuse. With no creation time, a shown file's size and
// change times still tell a file put in its place.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix/dir.h"
#include "platform/posix/retry.h"

namespace {

// How a directory is opened for calls relative to it only: where the
// system has a way that needs no permission to list it.
#if defined(O_SEARCH)
constexpr int kRelativeOnly = O_SEARCH;
#elif defined(O_PATH)
constexpr int kRelativeOnly = O_PATH;
#else
constexpr int kRelativeOnly = O_RDONLY;
#endif

}  // namespace

struct DirStream {
  DirStream() = default;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (dir != nullptr) {
      closedir(dir);
    } else if (fd >= 0) {
      close(fd);
    }
  }

  int fd = -1;
  DIR* dir = nullptr;          // none for a directory not to be read
  std::uint64_t position = 0;  // telldir's place after the entry last read
  bool at_end = false;
};

int OpenDirStream(const char* path, bool listed,
                  std::shared_ptr<DirStream>& stream) {
  const int fd = Retried([&] {
    return open(path, (listed ? O_RDONLY : kRelativeOnly) | O_DIRECTORY |
                          O_CLOEXEC | O_NOCTTY);
  });
  if (fd < 0) {
    return errno;
  }
  if (!listed) {
    stream = std::make_shared<DirStream>();
    stream->fd = fd;
    return 0;
  }
  // fdopendir reads the descriptor's status, which a signal can interrupt.
  DIR* dir = nullptr;
  do {
    dir = fdopendir(fd);
  } while (dir == nullptr && errno == EINTR);
  if (dir == nullptr) {
    const int error = errno;
    close(fd);
    return error;
  }
  stream = std::make_shared<DirStream>();
  stream->fd = fd;
  stream->dir = dir;
  return 0;
}

int DirectoryFd(const DirStream& stream) { return stream.fd; }

int NextDirEntry(DirStream& stream, std::uint64_t resume, DirEntry& entry) {
  if (stream.dir == nullptr) {
    return EBADF;
  }
  // Another record sharing the stream moved it: go back to where this one
  // stands. telldir's places stay valid while the stream is open.
  if (stream.position != resume) {
    if (resume == 0) {
      rewinddir(stream.dir);
    } else {
      seekdir(stream.dir, static_cast<long>(resume));
    }
    stream.position = resume;
    stream.at_end = false;
  }
  if (stream.at_end) {
    return kEndOfDirectory;
  }
  const struct dirent* found = nullptr;
  do {
    errno = 0;
    found = readdir(stream.dir);
  } while (found == nullptr && errno == EINTR);
  if (found == nullptr) {
    if (errno != 0) {
      return errno;
    }
    stream.at_end = true;
    return kEndOfDirectory;
  }
  const long place = telldir(stream.dir);
  stream.position = place < 0 ? 0 : static_cast<std::uint64_t>(place);
  entry.name = found->d_name;
  entry.maybe_regular = found->d_type == DT_REG || found->d_type == DT_UNKNOWN;
  entry.resume = stream.position;
  return 0;
}

// Portable status calls have no way to ask past a cache, nor a generation:
// every reading is the default one.
int NameStatusOf(int dirfd, const char* name, NameStatus& status,
                 Reading /*reading*/) {
  struct stat st {};
  if (Retried([&] { return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW); }) !=
      0) {
    return errno;
  }
  status.regular = S_ISREG(st.st_mode);
  status.write_bits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
#if defined(ZAP_HAVE_ST_FLAGS)
  status.append_only = (st.st_flags & (UF_APPEND | SF_APPEND)) != 0;
#endif
  status.identity.device = st.st_dev;
  status.identity.inode = st.st_ino;
#if defined(ZAP_HAVE_ST_BIRTHTIM)
  // A file system that keeps no creation time gives -1 seconds.
  if (st.st_birthtim.tv_sec >= 0) {
    status.identity.birth =
        Nanoseconds(st.st_birthtim.tv_sec, st.st_birthtim.tv_nsec);
  }
#elif defined(ZAP_HAVE_ST_BIRTHTIMESPEC)
  if (st.st_birthtimespec.tv_sec >= 0) {
    status.identity.birth =
        Nanoseconds(st.st_birthtimespec.tv_sec, st.st_birthtimespec.tv_nsec);
  }
#endif
  status.look.size = static_cast<std::int64_t>(st.st_size);
  status.time = st.st_mtime;
#if defined(ZAP_HAVE_ST_MTIM)
  status.look.modified = Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec);
  status.look.changed = Nanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec);
#elif defined(ZAP_HAVE_ST_MTIMESPEC)
  status.look.modified =
      Nanoseconds(st.st_mtimespec.tv_sec, st.st_mtimespec.tv_nsec);
  status.look.changed =
      Nanoseconds(st.st_ctimespec.tv_sec, st.st_ctimespec.tv_nsec);
#else
  status.look.modified = Nanoseconds(st.st_mtime, 0);
  status.look.changed = Nanoseconds(st.st_ctime, 0);
#endif
  return 0;
}
