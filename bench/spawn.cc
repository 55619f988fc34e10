// SPDX-License-Identifier: MIT
#include "spawn.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>

#include "dirs.h"

// Starts a command with posix_spawnp, reaps that one child with wait4 and turns its status and
// resource usage into a RunResult. A failed spawn or wait ends the benchmark in Die, so Run
// returns only for a child that was reaped.
extern char** environ;

namespace {

double Seconds(const timeval& t) {
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_usec) / 1e6;
}

}  // namespace

RunResult Run(const std::vector<std::string>& args,
              const std::vector<std::string>& extra_env,
              const std::string& errors) {
  // argv and envp only borrow the strings of args and extra_env; args must name at least the
  // program, since argv[0] is what gets looked up.
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  std::vector<char*> envp;
  // Ahead of the inherited entries, so that a lookup from the front finds these first when a name
  // is in both.
  for (const auto& e : extra_env) envp.push_back(const_cast<char*>(e.c_str()));
  for (char** e = environ; *e != nullptr; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(
      &actions, 2, errors.empty() ? "/dev/null" : errors.c_str(),
      O_WRONLY | O_CREAT | O_TRUNC, 0600);
  pid_t pid = 0;
  const auto start = std::chrono::steady_clock::now();
  if (posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(),
                   envp.data()) != 0) {
    Die("spawn " + args[0]);
  }
  int status = 0;
  struct rusage usage {};
  // An interrupt lets the run finish (the child has it too when it came
  // from the terminal). The usage wait4 gives includes the children the
  // command waited for (xargs' rm processes).
  while (wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Die("wait4");
  }
  const auto end = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  RunResult r;
  r.seconds = std::chrono::duration<double>(end - start).count();
  r.cpu_seconds = Seconds(usage.ru_utime) + Seconds(usage.ru_stime);
  r.max_rss_kib = usage.ru_maxrss;
  // Exit status 3 stays 3; death by SIGKILL (9) gives 137.
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return r;
}
