// SPDX-License-Identifier: MIT
// What feeds the pool's steering: the files each thread has finished, on
// cache lines of their own so that the threads count without contending,
// and windows of the rate of finished files and the processor time per
// file, measured on the calling thread.
#ifndef ZAP_PLATFORM_BULK_POOL_METER_H
#define ZAP_PLATFORM_BULK_POOL_METER_H

#include <atomic>
#include <chrono>
#include <memory>

#include "platform/bulk/pool/steering.h"

class Meter {
 public:
  explicit Meter(unsigned threads);

  // Thread `id`'s count; counted file by file, so that a window is exact.
  std::atomic<unsigned long>& Counter(unsigned id) { return counts_[id].files; }
  static void Count(std::atomic<unsigned long>& counter) {
    counter.store(counter.load(std::memory_order_relaxed) + 1,
                  std::memory_order_relaxed);
  }

  // Every file finished so far.
  unsigned long Done() const;

  // Starts the first window.
  void Start();
  // Ends the window into `window` when it lasted `seconds` and `files`, and
  // starts the next; false while it is shorter.
  bool Sample(double seconds, unsigned long files, Window& window);

 private:
  struct alignas(64) Slot {
    std::atomic<unsigned long> files{0};
  };

  unsigned threads_;
  std::unique_ptr<Slot[]> counts_;
  std::chrono::steady_clock::time_point start_;
  unsigned long files_ = 0;
  double cpu_ = 0;  // the process's processor seconds at the start
};

#endif
