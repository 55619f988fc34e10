// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/erasing.h"

#include "platform/bulk/pool/meter.h"
#include "platform/files.h"

bool Erasing::Finish(const Chunk& chunk, std::size_t i,
                     std::atomic<unsigned long>& done) {
  // An erase of an earlier chunk failed: nothing more goes.
  if (gate_.StoppedBefore(chunk.number)) return false;
  const int check = chunk.results[i];
  if (check != 0 && check != kVanished) {
    Stop(chunk, i, PoolOutcome::kRefused, check);
    return false;
  }
  if (check == 0) {
    if (const int error = work_.Erase(chunk.Name(i)); error != 0) {
      Stop(chunk, i, PoolOutcome::kEraseFailed, error);
      return false;
    }
  }
  Meter::Count(done);
  return true;
}

void Erasing::Ended(const Chunk& chunk) {
  if (chunk.read_error != 0) {
    Stop(chunk, chunk.count, PoolOutcome::kReadFailed, chunk.read_error);
  }
}

void Erasing::InTurn(const Chunk& chunk, std::atomic<unsigned long>& done) {
  std::size_t i = 0;
  while (i < chunk.count && Finish(chunk, i, done)) ++i;
  if (i == chunk.count) Ended(chunk);
}

void Erasing::Stop(const Chunk& chunk, std::size_t i, PoolOutcome::Kind kind,
                   int error) {
  gate_.Stop(chunk, i, kind, error);
  // The one eraser may wait for a chunk that will not come now.
  queue_.Wake();
}

void Hands::EraseOne(Erasing& erasing) {
  if (erased < held->count) {
    if (!erasing.Finish(*held, erased, done)) {
      held = nullptr;
      return;
    }
    ++erased;
  }
  if (erased == held->count) {
    erasing.Ended(*held);
    held = nullptr;
  }
}
