// SPDX-License-Identifier: MIT
// Directories and name status on Linux: getdents64 with large reads, and
// statx, which gives creation times and the append-only attribute. statx is
// called through the system call itself where the C library has no wrapper
// for it (older musl), so that what the checks see does not depend on the
// C library; fstatat stands in only where the kernel refuses statx.
//
// A fresh reading asks the file system itself (AT_STATX_FORCE_SYNC): FUSE
// and network file systems answer the default call from an attribute cache
// (FUSE keeps one for a second by default, sshfs and smbnetfs their own),
// which hides a file appended to or replaced behind the mount. It also
// reads the inode generation, which tells a new inode under a reused
// number where the times have whole seconds only (ext4 with small inodes).
#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#if !defined(ZAP_HAVE_STATX_WRAPPER)
#include <linux/stat.h>
#endif

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/posix/dir.h"
#include "platform/posix/retry.h"

namespace {

// Reads of about a thousand entries spread the cost of each system call;
// the buffer is the only memory a search holds, however big the directory.
// Larger ones gain nothing more and hold up the bulk step's threads while
// one of them reads (a read of 256 KiB takes milliseconds on tmpfs).
constexpr std::size_t kReadSize = std::size_t{32} * 1024;

// The kernel's entry layout for getdents64.
struct RawEntry {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

bool HasAttribute(const struct statx& st, std::uint64_t attribute) {
  return (st.stx_attributes_mask & attribute) != 0 &&
         (st.stx_attributes & attribute) != 0;
}

int Statx(int dirfd, const char* name, int flags, unsigned mask,
          struct statx* st) {
#if defined(ZAP_HAVE_STATX_WRAPPER)
  return statx(dirfd, name, flags, mask, st);
#else
  return static_cast<int>(syscall(SYS_statx, dirfd, name, flags, mask, st));
#endif
}

#if !defined(AT_STATX_FORCE_SYNC)
#define AT_STATX_FORCE_SYNC 0x2000
#endif

// Set once the kernel refused AT_STATX_FORCE_SYNC: from then on fresh
// readings are made as the default ones.
std::atomic<bool> g_no_force_sync = false;

// The size and last change times of a status reading, and the last change
// in whole seconds, as a NameStatus holds them.
void SetLook(const struct stat& st, NameStatus& status) {
  status.look = {static_cast<std::int64_t>(st.st_size),
                 Nanoseconds(st.st_mtim.tv_sec, st.st_mtim.tv_nsec),
                 Nanoseconds(st.st_ctim.tv_sec, st.st_ctim.tv_nsec)};
  status.time = st.st_mtim.tv_sec;
}

void SetLook(const struct statx& st, NameStatus& status) {
  status.look = {static_cast<std::int64_t>(st.stx_size),
                 Nanoseconds(st.stx_mtime.tv_sec, st.stx_mtime.tv_nsec),
                 Nanoseconds(st.stx_ctime.tv_sec, st.stx_ctime.tv_nsec)};
  status.time = st.stx_mtime.tv_sec;
}

// Set once the kernel refused statx (too old, or a seccomp filter that
// does not know it): from then on fstatat, without creation times and
// attributes. Atomic: the bulk step's threads read names' status at once.
std::atomic<bool> g_no_statx = false;

int FstatatStatus(int dirfd, const char* name, NameStatus& status) {
  struct stat st {};
  if (Retried([&] {
        return fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT);
      }) != 0) {
    return errno;
  }
  status.regular = S_ISREG(st.st_mode);
  status.write_bits = (st.st_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  status.identity.device = st.st_dev;
  status.identity.inode = st.st_ino;
  SetLook(st, status);
  return 0;
}

}  // namespace

struct DirStream {
  DirStream() = default;
  DirStream(const DirStream&) = delete;
  DirStream& operator=(const DirStream&) = delete;
  ~DirStream() {
    if (fd >= 0) close(fd);
  }

  int fd = -1;                 // the directory, opened when the search began
  std::uint64_t position = 0;  // the directory's position after buffer[used]
  std::vector<char> buffer;    // entries read and not yet looked at
  std::size_t used = 0;
  std::size_t filled = 0;
  bool at_end = false;
};

int OpenDirStream(const char* path, bool listed,
                  std::shared_ptr<DirStream>& stream) {
  const int fd = Retried([&] {
    return open(path, (listed ? O_RDONLY : O_PATH) | O_DIRECTORY | O_CLOEXEC |
                          O_NOCTTY);
  });
  if (fd < 0) {
    return errno;
  }
  stream = std::make_shared<DirStream>();
  stream->fd = fd;
  return 0;
}

int DirectoryFd(const DirStream& stream) { return stream.fd; }

int NextDirEntry(DirStream& stream, std::uint64_t resume, DirEntry& entry) {
  // Another record sharing the stream moved it: go back to where this one
  // stands. The position is the directory's own cookie of the entry last
  // delivered, which stays valid while the directory is open.
  if (stream.position != resume) {
    if (lseek(stream.fd, static_cast<off_t>(resume), SEEK_SET) < 0) {
      return errno;
    }
    stream.position = resume;
    stream.used = stream.filled = 0;
    stream.at_end = false;
  }
  if (stream.used >= stream.filled) {
    if (stream.at_end) {
      return kEndOfDirectory;
    }
    if (stream.buffer.empty()) {
      stream.buffer.resize(kReadSize);
    }
    const long got = Retried([&] {
      return syscall(SYS_getdents64, stream.fd, stream.buffer.data(),
                     stream.buffer.size());
    });
    if (got < 0) {
      return errno;
    }
    if (got == 0) {
      stream.at_end = true;
      return kEndOfDirectory;
    }
    stream.used = 0;
    stream.filled = static_cast<std::size_t>(got);
  }
  RawEntry raw{};
  const char* at = stream.buffer.data() + stream.used;
  std::memcpy(&raw, at, offsetof(RawEntry, name));
  stream.used += raw.reclen;
  stream.position = static_cast<std::uint64_t>(raw.off);
  entry.name = at + offsetof(RawEntry, name);
  entry.maybe_regular = raw.type == DT_REG || raw.type == DT_UNKNOWN;
  entry.resume = stream.position;
  return 0;
}

namespace {

// The status of `name` by statx, asked of the file system itself when
// `fresh`, with `flags` added; 0 with `st` filled, or an errno value.
int StatxStatus(int dirfd, const char* name, bool fresh, struct statx& st,
                int flags = 0) {
  const auto call = [&](int sync) {
    return Retried([&] {
      return Statx(dirfd, name,
                   AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT | flags | sync,
                   STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE |
                       STATX_MTIME | STATX_CTIME | STATX_BTIME,
                   &st);
    });
  };
  if (fresh && !g_no_force_sync.load(std::memory_order_relaxed)) {
    if (call(AT_STATX_FORCE_SYNC) == 0) return 0;
    if (errno != EINVAL) return errno;
    g_no_force_sync.store(true, std::memory_order_relaxed);
  }
  return call(0) == 0 ? 0 : errno;
}

// A fresh reading of a regular file is finished through the file itself:
// its inode generation, and its size and times read again through the open
// file (asked of the file system itself where statx can), since a network
// file system may learn of a change made behind it only when the file is
// opened (sshfs keeps attributes of its own until then): a reading made
// before the open could pass a check that a later one fails, after the
// file's report line was written. Nothing changes when the name no longer
// leads to the regular file `status` describes. The open can't block
// (O_NONBLOCK: a FIFO put in the file's place since its status was read
// opens at once, a device is not waited on), follows no link, makes no
// terminal the controlling one, and reads nothing: a read-only open copies
// nothing up on overlayfs and breaks no read lease.
void FinishThroughFile(int dirfd, const char* name, bool use_statx,
                       NameStatus& status) {
  status.identity.generation = -1;
  const int fd = Retried([&] {
    return openat(dirfd, name,
                  O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC);
  });
  if (fd < 0) return;
  bool same = false;
  if (use_statx) {
    struct statx st {};
    same =
        StatxStatus(fd, "", true, st, AT_EMPTY_PATH) == 0 &&
        S_ISREG(st.stx_mode) &&
        makedev(st.stx_dev_major, st.stx_dev_minor) == status.identity.device &&
        st.stx_ino == status.identity.inode;
    if (same) SetLook(st, status);
  } else {
    struct stat st {};
    same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
           st.st_dev == status.identity.device &&
           st.st_ino == status.identity.inode;
    if (same) SetLook(st, status);
  }
  // The kernel writes an int at the start of the buffer, whatever the
  // request's declared size (a long) says, and an emulator may widen it to
  // a long: the whole buffer, zeroed first, is kept as it is (unsigned),
  // which tells generations apart whichever end the value lands at, and is
  // never -1: below 2^32, or with its low half zero.
  long buffer = 0;
  if (same && ioctl(fd, FS_IOC_GETVERSION, &buffer) == 0) {
    status.identity.generation =
        static_cast<std::int64_t>(static_cast<unsigned long>(buffer));
  }
  close(fd);
}

}  // namespace

int NameStatusOf(int dirfd, const char* name, NameStatus& status,
                 Reading reading) {
  const bool fresh = reading == Reading::kFresh;
  const auto finish = [&](bool use_statx) {
    if (fresh && status.regular) {
      FinishThroughFile(dirfd, name, use_statx, status);
    } else {
      status.identity.generation = -1;
    }
  };
  struct statx st {};
  const int error = g_no_statx.load(std::memory_order_relaxed)
                        ? ENOSYS
                        : StatxStatus(dirfd, name, fresh, st);
  if (error == ENOSYS || error == EPERM) {
    g_no_statx.store(true, std::memory_order_relaxed);
    const int fallback = FstatatStatus(dirfd, name, status);
    if (fallback == 0) finish(false);
    return fallback;
  }
  if (error != 0) {
    return error;
  }
  status.regular = S_ISREG(st.stx_mode);
  status.write_bits = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  // An immutable file is refused by the access check, which asks the very
  // inode the erase touches: the attribute alone would refuse every file of
  // an overlay whose lower layer is erofs, which reads as immutable.
  status.append_only = HasAttribute(st, STATX_ATTR_APPEND);
  status.mount_root = HasAttribute(st, STATX_ATTR_MOUNT_ROOT);
  status.identity.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  status.identity.inode = st.stx_ino;
  status.identity.birth =
      (st.stx_mask & STATX_BTIME) != 0
          ? Nanoseconds(st.stx_btime.tv_sec, st.stx_btime.tv_nsec)
          : -1;
  SetLook(st, status);
  finish(true);
  return 0;
}
