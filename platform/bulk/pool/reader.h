// SPDX-License-Identifier: MIT
// The pool's reader: the directory's names, one thread reading at a time,
// into chunks numbered in directory order.
#ifndef ZAP_PLATFORM_BULK_POOL_READER_H
#define ZAP_PLATFORM_BULK_POOL_READER_H

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

#include "platform/bulk/pool/chunk.h"
#include "platform/bulk/pool/pool.h"

class Reader {
 public:
  explicit Reader(PoolWork& work) : work_(work) {
    name_.reserve(Chunk::kLongestName);
  }

  // Reads the next chunk into `chunk`; false when nothing more is to be
  // read (the directory's end was read, or `stopped()` is true), and when
  // the chunk came out empty. While another thread reads, `meanwhile()` is
  // called as long as it returns true, then the reader is waited for.
  template <typename Stopped, typename Meanwhile>
  bool Read(Chunk& chunk, Stopped&& stopped, Meanwhile&& meanwhile) {
    std::unique_lock<std::mutex> lock(mutex_, std::defer_lock);
    while (!lock.try_lock()) {
      if (!meanwhile()) {
        lock.lock();
        break;
      }
    }
    if (ended_.load() || stopped()) return false;
    return Fill(chunk);
  }

  // The directory's end, or a failure to read on, was read.
  bool Ended() const { return ended_.load(); }
  // The chunks numbered so far.
  std::uint64_t Numbered() const { return numbered_.load(); }

  // The files the chunks read from now on hold.
  void Resize(std::size_t files) {
    chunk_files_.store(files, std::memory_order_relaxed);
  }

 private:
  // With the reader's lock held.
  bool Fill(Chunk& chunk);

  PoolWork& work_;
  std::mutex mutex_;
  std::string name_;  // the name Next gave
  // Few at first: the first erases wait for the first chunk's checks.
  std::atomic<std::size_t> chunk_files_{32};
  std::atomic<bool> ended_{false};
  std::atomic<std::uint64_t> numbered_{0};
};

#endif
