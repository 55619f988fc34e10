// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/gate.h"

void Gate::Pass() {
  const std::lock_guard<std::mutex> lock(mutex_);
  if (!stopped_) ++turn_;
  open_.notify_all();
}

void Gate::Stop(const Chunk& chunk, std::size_t i, PoolOutcome::Kind kind,
                int error) {
  const std::lock_guard<std::mutex> lock(mutex_);
  const std::uint64_t before = stop_chunk_.load();
  if (chunk.number < before || (chunk.number == before && i < stop_file_)) {
    stop_chunk_.store(chunk.number);
    stop_file_ = i;
    outcome_.kind = kind;
    outcome_.error = error;
    if (i < chunk.count) {
      outcome_.name = chunk.Name(i);
      outcome_.place = chunk.places[i];
    }
  }
  stopped_ = true;
  open_.notify_all();
}
