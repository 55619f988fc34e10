// SPDX-License-Identifier: MIT
// The chunks that passed the gate on their way to the one eraser (two
// threads in turn: the calling thread erases every file while the other
// reads and checks ahead), in the order of the gate; each is given back to
// the thread that read it once its files are erased.
#ifndef ZAP_PLATFORM_BULK_POOL_ERASER_QUEUE_H
#define ZAP_PLATFORM_BULK_POOL_ERASER_QUEUE_H

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <vector>

#include "platform/bulk/pool/chunk.h"

class EraserQueue {
 public:
  explicit EraserQueue(std::size_t chunks) : queue_(chunks) {}

  // Queues `chunk` and runs `also` (its passing the gate) under the
  // queue's lock, so that the eraser never sees the one without the other
  // (and takes the last chunk for gone, or waits for it in vain).
  template <typename Also>
  void Push(Chunk& chunk, Also&& also) {
    {
      const std::lock_guard<std::mutex> lock(mutex_);
      also();
      chunk.queued = true;
      queue_[(head_ + size_) % queue_.size()] = &chunk;
      ++size_;
    }
    ready_.notify_one();
  }

  // The next chunk queued; with `wait`, waits for one until `no_more()`
  // (asked under the queue's lock). Null when there is none.
  template <typename NoMore>
  Chunk* Take(bool wait, NoMore&& no_more) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (wait) ready_.wait(lock, [&] { return size_ > 0 || no_more(); });
    if (size_ == 0) return nullptr;
    Chunk* chunk = queue_[head_];
    head_ = (head_ + 1) % queue_.size();
    --size_;
    return chunk;
  }

  // The eraser is done with `chunk`.
  void GiveBack(Chunk& chunk);
  // Waits until `chunk` is not with the eraser.
  void WaitGivenBack(const Chunk& chunk);
  // Wakes the eraser to ask again whether anything more can come.
  void Wake();

 private:
  std::mutex mutex_;
  std::condition_variable ready_;  // queued, or nothing more to come
  std::condition_variable given_;  // erased and given back
  std::vector<Chunk*> queue_;
  std::size_t head_ = 0;
  std::size_t size_ = 0;
};

#endif
