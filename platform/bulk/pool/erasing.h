// SPDX-License-Identifier: MIT
// The erases of the chunks that passed the pool's gate, file by file: a
// file refused, an erase that fails, or a read that failed after a chunk
// ends the step there (the gate keeps the first in directory order), and
// nothing of a later chunk goes after that.
#ifndef ZAP_PLATFORM_BULK_POOL_ERASING_H
#define ZAP_PLATFORM_BULK_POOL_ERASING_H

#include <atomic>
#include <cstddef>

#include "platform/bulk/pool/chunk.h"
#include "platform/bulk/pool/eraser_queue.h"
#include "platform/bulk/pool/gate.h"
#include "platform/bulk/pool/pool.h"

class Erasing {
 public:
  Erasing(PoolWork& work, Gate& gate, EraserQueue& queue)
      : work_(work), gate_(gate), queue_(queue) {}

  // File `i` of `chunk`: erased, passed over, or the end of the step, and
  // counted in `done`. False when the step ends at it or before it.
  bool Finish(const Chunk& chunk, std::size_t i,
              std::atomic<unsigned long>& done);
  // Every file of `chunk` was dealt with: where the directory could not be
  // read on after it, the step ends there.
  void Ended(const Chunk& chunk);
  // The files of `chunk` one after the other, up to the first that fails.
  void InTurn(const Chunk& chunk, std::atomic<unsigned long>& done);

 private:
  void Stop(const Chunk& chunk, std::size_t i, PoolOutcome::Kind kind,
            int error);

  PoolWork& work_;
  Gate& gate_;
  EraserQueue& queue_;
};

// What one thread has in hand: its two chunks, the one it reads and checks
// and the one that passed the gate before, whose files it erases meanwhile.
struct Hands {
  Chunk* own;              // the first of its two
  Chunk* next;             // to read and check
  Chunk* held = nullptr;   // passed, its erases due
  std::size_t erased = 0;  // files of `held` dealt with
  std::atomic<unsigned long>& done;

  // `chunk` passed and is held; the other is read next.
  void Hold(Chunk& chunk) {
    held = &chunk;
    erased = 0;
    Swap(chunk);
  }
  // `chunk` went on to another thread; the other is read next.
  void Swap(const Chunk& chunk) { next = &chunk == own ? own + 1 : own; }

  // More of the held chunk is due than the share kept back for the waits to
  // come (for the reader, at the gate).
  bool Due(std::size_t kept_back_share) const {
    return held != nullptr &&
           held->count - erased > held->count / kept_back_share;
  }

  // The held chunk's next file; the chunk is let go after its last one, or
  // where the step ends.
  void EraseOne(Erasing& erasing);
  void EraseAll(Erasing& erasing) {
    while (held != nullptr) EraseOne(erasing);
  }
};

#endif
