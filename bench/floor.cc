// SPDX-License-Identifier: MIT
// The floor of a careful bulk delete: the least a program can do to erase
// every *.tmp file of one directory and still erase only the regular file it
// found. One pass over the directory with large reads; per matching entry an
// open for reading and writing relative to the directory that follows no
// link, does not block and takes no terminal, an fstat for the kind and the
// identity, a close and an unlinkat. Nothing else: no output, no sorting.
//
// Usage: floor DIR [BUFFER-KIB]   (exit 0, or 1 with a message on stderr)
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// The kernel's record layout for getdents64.
struct RawEntry {
  std::uint64_t ino;
  std::int64_t off;
  unsigned short reclen;
  unsigned char type;
  char name[1];
};

bool Matches(const char* name) {
  if (name[0] == '.') return false;
  const std::size_t length = std::strlen(name);
  return length >= 4 && std::memcmp(name + length - 4, ".tmp", 4) == 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2 || argc > 3) {
    std::fputs("usage: floor DIR [BUFFER-KIB]\n", stderr);
    return 1;
  }
  const std::size_t size =
      (argc == 3 ? std::strtoul(argv[2], nullptr, 10) : 256) * 1024;
  // Static, as a real tool would keep it: no allocation at all.
  static char buffer[16 * 1024 * 1024];
  if (size == 0 || size > sizeof buffer) {
    std::fputs("floor: buffer size out of range\n", stderr);
    return 1;
  }
  const int dir = open(argv[1], O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir < 0) {
    std::perror("floor: open");
    return 1;
  }
  struct stat dirstat {};
  if (fstat(dir, &dirstat) != 0) {
    std::perror("floor: fstat");
    return 1;
  }
  for (;;) {
    const long got = syscall(SYS_getdents64, dir, buffer, size);
    if (got < 0) {
      std::perror("floor: getdents64");
      return 1;
    }
    if (got == 0) break;
    for (long used = 0; used < got;) {
      RawEntry entry{};
      const char* raw = buffer + used;
      std::memcpy(&entry, raw, offsetof(RawEntry, name));
      const char* name = raw + offsetof(RawEntry, name);
      used += entry.reclen;
      if (entry.type != DT_REG && entry.type != DT_UNKNOWN) continue;
      if (!Matches(name)) continue;
      const int fd = openat(
          dir, name, O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
      if (fd < 0) continue;
      struct stat st {};
      const bool same = fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                        st.st_dev == dirstat.st_dev && st.st_ino == entry.ino;
      close(fd);
      if (same && unlinkat(dir, name, 0) != 0) {
        std::perror("floor: unlinkat");
        return 1;
      }
    }
  }
  return 0;
}
