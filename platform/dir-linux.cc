// SPDX-License-Identifier: MIT
// Directories and name status on Linux: getdents64 with large reads, and
// statx, which gives creation times and the immutable and append-only
// attributes.
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <vector>

#include "platform/dir_internal.h"

namespace {

// Large reads spread the cost of each system call over many entries; the
// buffer is the only memory a search holds, however big the directory.
constexpr std::size_t kReadSize = std::size_t{256} * 1024;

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

int OpenDirStream(const char* path, std::shared_ptr<DirStream>& stream) {
  const int fd = open(path, O_RDONLY | O_DIRECTORY | O_CLOEXEC | O_NOCTTY);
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
    const long got = syscall(SYS_getdents64, stream.fd, stream.buffer.data(),
                             stream.buffer.size());
    if (got <= 0) {
      stream.at_end = true;
      return got == 0 ? kEndOfDirectory : errno;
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

int NameStatusOf(int dirfd, const char* name, NameStatus& status) {
  struct statx st {};
  if (statx(dirfd, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
            STATX_TYPE | STATX_MODE | STATX_INO | STATX_SIZE | STATX_MTIME |
                STATX_BTIME,
            &st) != 0) {
    return errno;
  }
  status.regular = S_ISREG(st.stx_mode);
  status.write_bits = (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) != 0;
  status.immutable = HasAttribute(st, STATX_ATTR_IMMUTABLE);
  status.append_only = HasAttribute(st, STATX_ATTR_APPEND);
  status.mount_root = HasAttribute(st, STATX_ATTR_MOUNT_ROOT);
  status.device = makedev(st.stx_dev_major, st.stx_dev_minor);
  status.inode = st.stx_ino;
  status.birth = (st.stx_mask & STATX_BTIME) != 0
                     ? st.stx_btime.tv_sec * 1000000000LL + st.stx_btime.tv_nsec
                     : -1;
  status.size = static_cast<std::int64_t>(st.stx_size);
  status.time = st.stx_mtime.tv_sec;
  return 0;
}
