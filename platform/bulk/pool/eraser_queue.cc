// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/eraser_queue.h"

void EraserQueue::GiveBack(Chunk& chunk) {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    chunk.queued = false;
  }
  given_.notify_all();
}

void EraserQueue::WaitGivenBack(const Chunk& chunk) {
  std::unique_lock<std::mutex> lock(mutex_);
  given_.wait(lock, [&] { return !chunk.queued; });
}

void EraserQueue::Wake() {
  { const std::lock_guard<std::mutex> lock(mutex_); }
  ready_.notify_one();
}
