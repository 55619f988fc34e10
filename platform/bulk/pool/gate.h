// SPDX-License-Identifier: MIT
// The pool's in-order gate: chunks numbered in directory order pass it one
// after the other, once every earlier chunk has passed its checks; the
// first file that fails, in directory order, stops the step, and every
// chunk after it stays where it is.
#ifndef ZAP_PLATFORM_BULK_POOL_GATE_H
#define ZAP_PLATFORM_BULK_POOL_GATE_H

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <mutex>

#include "platform/bulk/pool/chunk.h"
#include "platform/bulk/pool/pool.h"

class Gate {
 public:
  // True while `number` must wait for an earlier chunk (no blocking).
  bool Closed(std::uint64_t number) const {
    return turn_.load() != number && !stopped_.load();
  }

  // Waits for the turn of chunk `number`, then runs `at_turn` under the
  // gate's lock, unless the step stopped before: then false.
  template <typename AtTurn>
  bool Wait(std::uint64_t number, AtTurn&& at_turn) {
    std::unique_lock<std::mutex> lock(mutex_);
    open_.wait(lock, [&] { return turn_ == number || stopped_; });
    if (stopped_) return false;
    at_turn();
    return true;
  }

  // Under the gate's lock (in Wait's `at_turn`, or in Locked): the chunk
  // whose turn it is has passed.
  void PassLocked() {
    ++turn_;
    open_.notify_all();
  }

  // Passes the chunk whose turn it is, unless the step stopped.
  void Pass();

  // Runs `f` under the gate's lock: what changes there is seen by every
  // chunk at its turn from then on.
  template <typename F>
  void Locked(F&& f) {
    const std::lock_guard<std::mutex> lock(mutex_);
    f();
  }

  // Every chunk before `number` has passed.
  std::uint64_t Turn() const { return turn_.load(); }

  // Ends the step at file `i` of `chunk` (its count: after its last file),
  // unless an earlier file ended it.
  void Stop(const Chunk& chunk, std::size_t i, PoolOutcome::Kind kind,
            int error);
  bool Stopped() const { return stopped_.load(); }
  // The step ended at a file of a chunk before `number`.
  bool StoppedBefore(std::uint64_t number) const {
    return stop_chunk_.load(std::memory_order_relaxed) < number;
  }

  // What the first failure was; read once every thread is done.
  const PoolOutcome& Outcome() const { return outcome_; }

 private:
  std::mutex mutex_;
  std::condition_variable open_;
  std::atomic<std::uint64_t> turn_{0};
  // Written under mutex_.
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> stop_chunk_{
      std::numeric_limits<std::uint64_t>::max()};
  std::size_t stop_file_ = 0;
  PoolOutcome outcome_;
};

#endif
