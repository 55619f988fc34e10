// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/workers.h"

#include <fcntl.h>
#include <pthread.h>
#include <sched.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>
#include <ctime>
#include <exception>
#include <string>
#include <utility>

#include "platform/posix/retry.h"

namespace {

// Set once a thread could not be started.
std::atomic<bool> g_threads_refused{false};

// The start of the file at `path` (up to 255 bytes), or "" where it can't be
// read.
std::string Head(const std::string& path) {
  const int fd =
      Retried([&] { return open(path.c_str(), O_RDONLY | O_CLOEXEC); });
  if (fd < 0) return "";
  char text[256];
  const ssize_t got = Retried([&] { return read(fd, text, sizeof text - 1); });
  close(fd);
  return got > 0 ? std::string(text, static_cast<std::size_t>(got)) : "";
}

// The processors a cgroup (v2) `cpu.max` quota lets the process use, here
// and in every cgroup above it: its quota over its period, rounded up; 0
// where none is set.
unsigned QuotaCores() {
  const std::string mine = Head("/proc/self/cgroup");
  // The unified hierarchy's line: "0::/path".
  const std::size_t at = mine.find("0::");
  if (at != 0 && (at == std::string::npos || mine[at - 1] != '\n')) return 0;
  std::string path = mine.substr(at + 3);
  path = path.substr(0, path.find('\n'));
  unsigned least = 0;
  for (;;) {
    const std::string max = Head("/sys/fs/cgroup" + path + "/cpu.max");
    long long quota = 0;
    long long period = 0;
    if (std::sscanf(max.c_str(), "%lld %lld", &quota, &period) == 2 &&
        quota > 0 && period > 0) {
      const auto cores = static_cast<unsigned>((quota + period - 1) / period);
      least = least == 0 ? cores : std::min(least, cores);
    }
    if (path.empty() || path == "/") return least;
    path = path.substr(0, path.rfind('/'));
  }
}

}  // namespace

unsigned UsableCores() {
  unsigned cores = std::thread::hardware_concurrency();
#ifdef __linux__
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof set, &set) == 0) {
    const auto usable = static_cast<unsigned>(CPU_COUNT(&set));
    cores = cores == 0 ? usable : std::min(cores, usable);
  }
#endif
  if (const unsigned quota = QuotaCores(); quota != 0) {
    cores = std::min(cores, quota);
  }
  return std::max(cores, 1U);
}

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

bool StartWorker(std::vector<std::thread>& threads,
                 std::function<void()> body) {
  if (g_threads_refused.load()) return false;
  sigset_t all;
  sigset_t old;
  sigfillset(&all);
  for (const int crash : {SIGSEGV, SIGBUS, SIGFPE, SIGILL}) {
    sigdelset(&all, crash);
  }
  pthread_sigmask(SIG_SETMASK, &all, &old);
  bool started = true;
  try {
    threads.emplace_back(std::move(body));
  } catch (const std::exception&) {
    g_threads_refused.store(true);
    started = false;
  }
  pthread_sigmask(SIG_SETMASK, &old, nullptr);
  return started;
}
