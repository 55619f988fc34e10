// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/workers.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <csignal>
#include <ctime>
#include <exception>
#include <utility>

namespace {

// Set once a thread could not be started.
std::atomic<bool> g_threads_refused{false};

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
