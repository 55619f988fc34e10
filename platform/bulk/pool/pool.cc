// SPDX-License-Identifier: MIT
// The bulk step's worker pool. The directory is read in chunks of half a
// millisecond's work (16 names to a few dozen), one reader at a time, each
// chunk numbered in directory order (chunk.h); the thread that read a
// chunk checks its files, waits until every earlier chunk has passed (the
// gate, gate.h), lets the next chunk through and keeps its own, whose files
// it erases one by one while it checks the files of its next chunk, a check
// and an erase in turn, keeping a few back for the waits (for the reader,
// at the gate). So checks run ahead of the erases, no file is erased before
// every earlier file has passed its check, and each thread's erases come
// spread out between its checks rather than all at once, which is what the
// directory's lock copes with best (threads that only erase spend their
// time spinning on it). A chunk with a refusal, or with an erase foreseen
// to fail, keeps the gate closed while it erases its files one by one, in
// order, up to the first that fails: every later file stays.
//
// Two threads in turn: the calling thread erases every file, each chunk
// that passes the gate being queued for it (eraser_queue.h) and given back
// once its files are erased, up to the first that fails; the other reads
// and checks ahead. Erases that go from thread to thread chunk by chunk
// cost up to twice as much on some file systems as erases that stay on one.
//
// The run starts on the calling thread alone. How many threads pay depends
// on the file system and the machine: the calling thread measures windows
// of the rate of finished files and the processor time per file (meter.h)
// after each of its chunks, and runs at the step Steering (steering.h)
// gives; threads (crew.h) are started when a step first needs them, so a
// run shorter than the first window never starts one.
#include "platform/bulk/pool/pool.h"

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/bulk/pool/chunk.h"
#include "platform/bulk/pool/crew.h"
#include "platform/bulk/pool/eraser_queue.h"
#include "platform/bulk/pool/erasing.h"
#include "platform/bulk/pool/gate.h"
#include "platform/bulk/pool/meter.h"
#include "platform/bulk/pool/reader.h"
#include "platform/bulk/pool/steering.h"
#include "platform/bulk/pool/workers.h"
#include "platform/files.h"

namespace {

// Files a chunk holds: as many as a thread handles in about kChunkTime. A
// file is erased about a chunk's files after its check; a hundred files or
// more after it, its entry and inode have left the processor's nearest
// caches, and the erase holds the directory's lock longer while the other
// threads spin on it. Never so few that the gate's cost tells, nor, where
// every call is a round trip, so many that the first erases wait long for
// the first chunk's checks.
constexpr std::size_t kLeastChunkFiles = 16;
constexpr double kChunkTime = 0.0005;  // seconds
// The share of the chunk let through that is kept back while the next is
// checked: those files are erased while the thread would otherwise wait,
// for the reader or at the gate.
constexpr std::size_t kKeptBackShare = 8;

// Who erases the files of a chunk that passed the gate.
enum class EraseMode {
  kOwn,        // the thread that read it, side by side with the others
  kInOrder,    // the thread that read it, with the gate closed meanwhile
  kOneEraser,  // the calling thread, while the others read and check
};

class Pool {
 public:
  Pool(PoolWork& work, bool in_order, PoolTrace trace)
      : work_(work),
        in_order_(in_order),
        trace_(trace),
        steering_(in_order, params_.most_threads, params_),
        meter_(params_.most_threads),
        chunks_(2 * std::size_t{params_.most_threads}),
        queue_(chunks_.size()),
        erasing_(work, gate_, queue_),
        reader_(work),
        crew_(params_.most_threads, [this](unsigned id) { Work(id); }) {
    mode_ = in_order ? EraseMode::kInOrder : EraseMode::kOwn;
  }

  PoolOutcome Run() {
    meter_.Start();
    Lead();
    crew_.Finish();
    PoolOutcome outcome = gate_.Outcome();
    outcome.files = meter_.Done();
    outcome.threads = crew_.Working();
    outcome.most = most_;
    return outcome;
  }

 private:
  Hands HandsOf(unsigned id) {
    Chunk* const own = &chunks_[2 * std::size_t{id}];
    return {own, own, nullptr, 0, meter_.Counter(id)};
  }

  // The calling thread: a worker, or the one eraser, and the steering.
  void Lead() {
    Hands hands = HandsOf(0);
    for (;;) {
      if (mode_ == EraseMode::kOneEraser) {
        hands.EraseAll(erasing_);
        if (!EraseQueued(hands, true)) return;
      } else {
        // Chunks queued before a step without the one eraser.
        while (EraseQueued(hands, false)) {
        }
        if (!Fill(hands)) break;
        Handle(hands);
      }
      Steer();
    }
    hands.EraseAll(erasing_);
  }

  // Every other thread.
  void Work(unsigned id) {
    Hands hands = HandsOf(id);
    for (;;) {
      if (!crew_.Wanted(id)) {
        // Nothing it let through stays behind while it waits.
        hands.EraseAll(erasing_);
        if (!crew_.Park(id)) return;
        continue;
      }
      if (!Fill(hands)) break;
      Handle(hands);
    }
    hands.EraseAll(erasing_);
  }

  // Reads the next chunk; false when there is nothing more to do.
  bool Fill(Hands& hands) {
    Chunk& chunk = *hands.next;
    queue_.WaitGivenBack(chunk);
    // While another thread reads, files it let through go.
    const bool any = reader_.Read(
        chunk, [&] { return gate_.Stopped(); },
        [&] {
          if (hands.held == nullptr) return false;
          hands.EraseOne(erasing_);
          return true;
        });
    if (reader_.Ended()) queue_.Wake();
    return any;
  }

  // Checks the chunk just read, erasing the held one's files in between,
  // and takes it through the gate.
  void Handle(Hands& hands) {
    Chunk& chunk = *hands.next;
    chunk.results.resize(chunk.count);
    bool plain = true;
    for (std::size_t i = 0; i < chunk.count; ++i) {
      bool risky = false;
      chunk.results[i] = work_.Check(chunk.Name(i), risky);
      plain = plain && !risky &&
              (chunk.results[i] == 0 || chunk.results[i] == kVanished);
      // A few are kept back for the waits to come.
      if (hands.Due(kKeptBackShare)) hands.EraseOne(erasing_);
    }
    // While the gate is closed, files it let through go.
    while (hands.held != nullptr && gate_.Closed(chunk.number)) {
      hands.EraseOne(erasing_);
    }
    EraseMode mode = EraseMode::kOwn;
    const bool through = gate_.Wait(chunk.number, [&] {
      // Read under the gate's lock, where a step changes it: a step that
      // takes the one eraser away finds every chunk queued before it.
      mode = mode_;
      if (mode == EraseMode::kOneEraser) {
        queue_.Push(chunk, [&] { gate_.PassLocked(); });
      } else if (mode == EraseMode::kOwn && plain) {
        gate_.PassLocked();
      }
    });
    hands.EraseAll(erasing_);
    // An earlier file stopped the step: this chunk's files stay.
    if (!through) return;
    if (mode == EraseMode::kOneEraser) {
      hands.Swap(chunk);
      return;
    }
    if (mode == EraseMode::kOwn && plain) {
      hands.Hold(chunk);
      return;
    }
    // In turn, with the gate closed.
    erasing_.InTurn(chunk, hands.done);
    gate_.Pass();
    // The one eraser, taken on meanwhile, may wait for this chunk to end.
    queue_.Wake();
  }

  // The one eraser: erases the next chunk queued, in turn, up to the first
  // file that fails, and gives it back. With `wait`, waits for one; false
  // when none is queued and, with `wait`, none can come any more: the step
  // ended, or every chunk of the directory went through the gate.
  bool EraseQueued(Hands& hands, bool wait) {
    Chunk* const chunk = queue_.Take(wait, [&] {
      return gate_.Stopped() ||
             (reader_.Ended() && gate_.Turn() == reader_.Numbered());
    });
    if (chunk == nullptr) return false;
    erasing_.InTurn(*chunk, hands.done);
    queue_.GiveBack(*chunk);
    return true;
  }

  // After each of the calling thread's chunks: a window, once it is long
  // enough, for the steering.
  void Steer() {
    Window window;
    const bool first = !started_;
    if (!meter_.Sample(first ? params_.start_seconds : params_.window_seconds,
                       first ? params_.start_files : params_.window_files,
                       window)) {
      return;
    }
    started_ = true;
    const double per_thread = window.rate / crew_.Working();
    reader_.Resize(std::clamp(static_cast<std::size_t>(per_thread * kChunkTime),
                              kLeastChunkFiles, Chunk::kMostFiles));
    const bool changed = steering_.Measured(window);
    Traced();
    if (!changed) return;
    // The first step with threads: only as many as the process may use.
    if (!limited_ && steering_.Now().threads > 1) {
      limited_ = true;
      steering_.Limit(UsableCores());
      Traced();
    }
    Apply();
  }

  // Runs as the step Steering gives, starting the threads it needs.
  void Apply() {
    for (;;) {
      const PoolStep& to = steering_.Now();
      if (const unsigned had = crew_.Want(to.threads); had < to.threads) {
        steering_.Limit(had);
        Traced();
        continue;
      }
      most_ = std::max(most_, to.threads);
      gate_.Locked([&] {
        mode_ = to.one_eraser && to.threads > 1 ? EraseMode::kOneEraser
                : in_order_                     ? EraseMode::kInOrder
                                                : EraseMode::kOwn;
      });
      return;
    }
  }

  void Traced() {
    if (trace_ != nullptr && !steering_.Trace().empty()) {
      trace_(steering_.Trace().c_str());
    }
  }

  PoolWork& work_;
  const bool in_order_;
  const PoolTrace trace_;
  const SteeringParams params_;
  Steering steering_;     // the calling thread's, as are the three below
  bool started_ = false;  // the first window, at one thread, has ended
  bool limited_ = false;  // the processors the process may use are known
  unsigned most_ = 1;
  // Written under the gate's lock, read there by every thread but the
  // calling one, which writes it.
  EraseMode mode_;

  Meter meter_;
  std::vector<Chunk> chunks_;  // two for each thread
  Gate gate_;
  EraserQueue queue_;
  Erasing erasing_;

  Reader reader_;

  Crew crew_;  // last: its threads end before the rest goes
};

}  // namespace

PoolOutcome RunPool(PoolWork& work, bool in_order, PoolTrace trace) {
  Pool pool(work, in_order, trace);
  return pool.Run();
}
