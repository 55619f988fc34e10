// SPDX-License-Identifier: MIT
// Every timed run gets a directory of its own, made (with those of the other
// tools of its round) just before and synced, so that no run inherits a
// directory another has emptied (ext4 never shrinks one) or the writeback of
// its creation.
#include "dirs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

namespace {

// The directories made and not yet removed, for the way out.
std::vector<std::string> gLive;
const std::thread::id gMain = std::this_thread::get_id();
volatile std::sig_atomic_t gStop = 0;  // interrupted: clean up and end

void Cleanup() {
  const std::vector<std::string> live = std::move(gLive);
  gLive.clear();
  for (const auto& dir : live) RemoveDir(dir);
}

void OnSignal(int /*signal*/) { gStop = 1; }

// Creates `name` empty in `dirfd`: mknodat, or where a file system takes
// no mknod (some FUSE ones), an exclusive open.
bool Create(int dirfd, const char* name) {
  if (mknodat(dirfd, name, S_IFREG | 0644, 0) == 0) return true;
  if (errno != EPERM && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  const int fd =
      openat(dirfd, name, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  return fd >= 0 && close(fd) == 0;
}

}  // namespace

void Die(const std::string& what) {
  std::fprintf(stderr, "zapbench: %s: %s\n", what.c_str(),
               std::strerror(errno));
  // From a creating thread the others may still be filling theirs.
  if (std::this_thread::get_id() == gMain) Cleanup();
  std::exit(2);
}

void CatchStops() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
    sigaction(signal, &action, nullptr);
  }
}

void CheckStop() {
  if (gStop == 0) return;
  Cleanup();
  std::fputs("zapbench: interrupted\n", stderr);
  std::exit(130);
}

bool Fits(const std::string& base, long count, int dirs) {
  struct statvfs fs {};
  if (statvfs(base.c_str(), &fs) != 0) Die("statvfs " + base);
  const auto files = static_cast<unsigned long long>(count) * dirs;
  // btrfs and some FUSE file systems count no inodes: room is space there,
  // at a generous 4 KiB a file.
  if (fs.f_files != 0 && fs.f_favail < 2 * files) return false;
  return static_cast<unsigned long long>(fs.f_bavail) * fs.f_frsize >=
         4096 * files;
}

std::string FsName(const std::string& path) {
  char real[PATH_MAX];
  if (realpath(path.c_str(), real) == nullptr) Die("realpath " + path);
  const std::string where = real;
  std::ifstream mounts("/proc/self/mounts");
  std::string best_at;
  std::string best_type = "?";
  for (std::string line; std::getline(mounts, line);) {
    std::istringstream fields(line);
    std::string device;
    std::string at;
    std::string type;
    fields >> device >> at >> type;
    const bool under = where == at || at == "/" ||
                       (where.starts_with(at) && where[at.size()] == '/');
    // The last of equal mount points is the one on top.
    if (under && at.size() >= best_at.size()) {
      best_at = at;
      best_type = type;
    }
  }
  return best_type;
}

std::vector<std::string> MakeDirs(const std::string& base, long count,
                                  int dirs) {
  static int serial = 0;
  std::vector<std::string> made;
  std::vector<std::thread> workers;
  // One thread fills each: a directory takes one creation at a time, but
  // separate ones fill in parallel.
  for (int d = 0; d < dirs; ++d) {
    made.push_back(base + "/zapbench." + std::to_string(getpid()) + "." +
                   std::to_string(++serial));
    const std::string& dir = made.back();
    if (mkdir(dir.c_str(), 0755) != 0) Die("mkdir " + dir);
    gLive.push_back(dir);
    const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0) Die("open " + dir);
    workers.emplace_back([dirfd, count] {
      char name[32];
      for (long i = 1; i <= count && gStop == 0; ++i) {
        std::snprintf(name, sizeof name, "f%07ld.tmp", i);
        if (!Create(dirfd, name)) Die("create");
      }
      syncfs(dirfd);
      close(dirfd);
    });
  }
  for (auto& w : workers) w.join();
  CheckStop();
  return made;
}

long RemoveDir(const std::string& dir) {
  std::erase(gLive, dir);
  const int dirfd = open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dirfd < 0) return -1;
  long left = 0;
  static char buffer[1 << 20];
  for (;;) {
    const long got = syscall(SYS_getdents64, dirfd, buffer, sizeof buffer);
    if (got <= 0) break;
    for (long used = 0; used < got;) {
      const char* raw = buffer + used;
      unsigned short reclen = 0;
      std::memcpy(&reclen, raw + 16, sizeof reclen);
      const char* name = raw + 19;
      used += reclen;
      if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) {
        continue;
      }
      ++left;
      unlinkat(dirfd, name, 0);
    }
  }
  close(dirfd);
  return rmdir(dir.c_str()) == 0 ? left : -1;
}
