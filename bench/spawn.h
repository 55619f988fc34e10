// SPDX-License-Identifier: MIT
// Runs one command of the benchmark and measures it.
#ifndef ZAP_BENCH_SPAWN_H
#define ZAP_BENCH_SPAWN_H

#include <string>
#include <vector>

struct RunResult {
  double seconds = 0;      // wall clock, spawn to reaping
  double cpu_seconds = 0;  // user and system time of the child and its own
  long max_rss_kib = 0;
  int status = 0;  // the exit status, or 128 + the signal that ended it
};

// Runs `args` (looked up in PATH) with no input and output, `extra_env`
// added to the environment; its standard error goes to `errors` when that
// is given, else nowhere.
RunResult Run(const std::vector<std::string>& args,
              const std::vector<std::string>& extra_env = {},
              const std::string& errors = {});

#endif
