// SPDX-License-Identifier: MIT
// The pool's threads beside the calling one (which is thread 0): started
// when a step first needs them, parked when a step needs fewer, and ended
// and joined together.
#ifndef ZAP_PLATFORM_BULK_POOL_CREW_H
#define ZAP_PLATFORM_BULK_POOL_CREW_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class Crew {
 public:
  // `body(id)` is what thread `id` runs; at most `most` threads in all.
  Crew(unsigned most, std::function<void(unsigned)> body);

  // Runs threads 0 to `threads` - 1, starting those not started yet; the
  // others park. Returns how many could be had, which may be fewer.
  unsigned Want(unsigned threads);
  // Thread `id` is to work.
  bool Wanted(unsigned id) const {
    return id < wanted_.load(std::memory_order_relaxed);
  }
  unsigned Working() const { return wanted_.load(); }

  // Parks thread `id` until it is wanted again: false once the crew is
  // finished.
  bool Park(unsigned id);

  // Ends every thread, parked or not, once it comes back, and joins them.
  void Finish();

 private:
  std::function<void(unsigned)> body_;
  std::vector<std::thread> threads_;  // threads 1 and on
  std::mutex mutex_;
  std::condition_variable park_;
  bool finished_ = false;
  std::atomic<unsigned> wanted_{1};
};

#endif
