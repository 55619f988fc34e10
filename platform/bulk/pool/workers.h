// SPDX-License-Identifier: MIT
// What the bulk step's pool needs of the system to run threads: the cores
// it may use, the process's processor time, and threads that take no
// signal.
#ifndef ZAP_PLATFORM_BULK_POOL_WORKERS_H
#define ZAP_PLATFORM_BULK_POOL_WORKERS_H

#include <functional>
#include <thread>
#include <vector>

// The processors this process may use: the cores it may run on, and no
// more than a processor-time quota of its control group gives; at least 1.
unsigned UsableCores();

// The processor time of the whole process so far, in seconds.
double ProcessCpuSeconds();

// Adds a thread running `body` to `threads`, with every signal but crashes
// blocked on it (the handlers run on the calling thread). False when no
// thread could be started (a seccomp profile, a process limit), and from
// then on for the rest of the run, without trying again.
bool StartWorker(std::vector<std::thread>& threads, std::function<void()> body);

#endif
