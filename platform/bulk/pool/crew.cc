// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/crew.h"

#include <utility>

#include "platform/bulk/pool/workers.h"

Crew::Crew(unsigned most, std::function<void(unsigned)> body)
    : body_(std::move(body)) {
  // Reserved here, so that starting a thread allocates nothing more.
  threads_.reserve(most);
}

unsigned Crew::Want(unsigned threads) {
  // Threads parked by an earlier step down are there already.
  auto had = static_cast<unsigned>(threads_.size()) + 1;
  while (had < threads &&
         StartWorker(threads_, [this, id = had] { body_(id); })) {
    ++had;
  }
  if (threads > had) return had;
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    wanted_.store(threads);
  }
  park_.notify_all();
  return threads;
}

bool Crew::Park(unsigned id) {
  std::unique_lock<std::mutex> lock(mutex_);
  park_.wait(lock, [&] { return finished_ || id < wanted_.load(); });
  return !finished_;
}

void Crew::Finish() {
  {
    const std::lock_guard<std::mutex> lock(mutex_);
    finished_ = true;
  }
  park_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}
