// SPDX-License-Identifier: MIT
// The floor of a careful bulk delete: the least a program can do to erase
// every *.tmp file of one directory and still erase only the regular file it
// found. One pass over the directory with large reads; per matching entry,
// relative to the directory and following no link, a statx of the name for
// the kind, the mode and the attributes, an access check for reading and
// writing as the effective user, and an unlinkat. Nothing else: no output,
// no sorting.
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
      struct statx st {};
      if (statx(dir, name, AT_SYMLINK_NOFOLLOW | AT_NO_AUTOMOUNT,
                STATX_TYPE | STATX_MODE | STATX_INO | STATX_BTIME, &st) != 0 ||
          !S_ISREG(st.stx_mode) ||
          (st.stx_mode & (S_IWUSR | S_IWGRP | S_IWOTH)) == 0 ||
          (st.stx_attributes & STATX_ATTR_APPEND) != 0) {
        continue;
      }
      if (faccessat(dir, name, R_OK | W_OK, AT_EACCESS | AT_SYMLINK_NOFOLLOW) !=
          0) {
        continue;
      }
      if (unlinkat(dir, name, 0) != 0) {
        std::perror("floor: unlinkat");
        return 1;
      }
    }
  }
  return 0;
}
