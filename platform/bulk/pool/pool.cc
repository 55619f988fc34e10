// SPDX-License-Identifier: MIT
// The bulk step's worker pool. The directory is read in chunks of half a
// millisecond's work (16 names to a few dozen), one reader at a
// time, each chunk numbered in directory order; the thread that read a chunk
// checks its files, waits until every earlier chunk has passed (the gate), lets
// the next chunk through and keeps its own, whose files it erases one by one
// while it checks the files of its next chunk, a check and an erase in turn,
// keeping a few back for the waits (for the reader, at the gate). So checks run
// ahead of the erases, no file is erased before every earlier file has passed
// its check, and each thread's erases come spread out between its checks rather
// than all at once, which is what the directory's lock copes with best (threads
// that only erase spend their time spinning on it). A chunk with a refusal, or
// with an erase foreseen to fail, keeps the gate closed while it erases its
// files one by one, in order, up to the first that fails: every later file
// stays.
//
// Erasing in turn with more than one thread, the calling thread erases
// every file: each chunk that passes the gate is queued for it, and given
// back to the thread that read it once its files are erased, up to the
// first that fails. The others only read and check ahead. Erases that go
// from thread to thread chunk by chunk cost up to twice as much on some
// file systems (xfs) as erases that stay on one.
//
// How many threads pay depends on the file system and the machine; the
// pool measures the rate of finished files and the processor time per file
// in windows of a few milliseconds, on the calling thread after each of its
// chunks, and runs at the step Steering (steering.h) gives. Threads are
// started when a step first needs them and parked when a step needs fewer.
// A thread keeps its two chunks' memory from chunk to chunk: nothing grows
// with the directory.
#include "platform/bulk/pool/pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/bulk/pool/steering.h"
#include "platform/bulk/pool/workers.h"
#include "platform/files.h"

namespace {

// Files a chunk holds: as many as a thread handles in about kChunkTime. A
// file is erased about a chunk's files after its check; a hundred files or
// more after it, its entry and inode have left the processor's nearest
// caches, and the erase holds the directory's lock longer while the other
// threads spin on it (a tenth more time and processor time on ext4 at three
// threads, chunks of 4 ms against 0.5 ms; up to 32 files cost nothing on
// tmpfs). Never so few that the gate's cost tells, nor, where every call is
// a round trip, so many that the first erases wait long for the first
// chunk's checks.
constexpr std::size_t kLeastChunkFiles = 16;
constexpr std::size_t kMostChunkFiles = 256;
constexpr std::size_t kFirstChunkFiles = 32;
constexpr double kChunkTime = 0.0005;  // seconds
// The longest name a directory entry holds (NAME_MAX on Linux and the BSDs).
constexpr std::size_t kLongestName = 255;
// The share of the chunk let through that is kept back while the next is
// checked: those files are erased while the thread would otherwise wait,
// for the reader or at the gate.
constexpr std::size_t kKeptBackShare = 8;
// A measuring window lasts at least this long and this many files.
constexpr std::chrono::milliseconds kWindow{4};
constexpr unsigned long kWindowFiles = 256;
// Files a thread has finished, on a cache line of its own: the threads
// count without contending, the calling thread adds them up.
struct alignas(64) Count {
  std::atomic<unsigned long> files{0};
};

struct Chunk {
  std::uint64_t number = 0;  // in directory order
  std::size_t count = 0;
  int read_error = 0;  // the directory could not be read on after it
  std::string names;   // each ended by a NUL
  std::vector<std::size_t> starts;
  std::vector<std::uint64_t> places;
  std::vector<int> results;
  bool queued = false;  // with the one eraser; under queue_mutex_

  const char* Name(std::size_t i) const { return names.c_str() + starts[i]; }
};

class Pool {
 public:
  Pool(PoolWork& work, bool in_order)
      : cores_(UsableCores()),
        work_(work),
        steering_(in_order, cores_),
        counts_(std::make_unique<Count[]>(cores_)),
        chunks_(2 * std::size_t{cores_}) {
    // Made here, whole, so that the threads allocate nothing of their own:
    // each would get its own heap arena, and running out of memory on one
    // of them would take the way out with the others running.
    threads_.reserve(cores_);
    queue_.resize(chunks_.size());
    for (Chunk& chunk : chunks_) {
      chunk.names.reserve(kMostChunkFiles * (kLongestName + 1));
      chunk.starts.reserve(kMostChunkFiles);
      chunk.places.reserve(kMostChunkFiles);
      chunk.results.reserve(kMostChunkFiles);
    }
    name_.reserve(kLongestName);
  }

  PoolOutcome Run() {
    Apply();
    window_start_ = std::chrono::steady_clock::now();
    window_cpu_ = ProcessCpuSeconds();
    Work(0);
    {
      const std::lock_guard<std::mutex> lock(park_mutex_);
      finished_ = true;
    }
    park_.notify_all();
    for (std::thread& thread : threads_) thread.join();
    outcome_.files = Done();
    outcome_.threads = wanted_.load();
    return outcome_;
  }

 private:
  // What one thread has in hand: its two chunks, the one it reads and
  // checks and the one that passed the gate before, whose files it erases
  // meanwhile.
  struct Hands {
    unsigned id;
    Chunk* own;              // the first of its two
    Chunk* next;             // to read and check
    Chunk* held = nullptr;   // passed, its erases due
    std::size_t erased = 0;  // files of `held` dealt with
    std::atomic<unsigned long>& done;
  };

  void Work(unsigned id) {
    Chunk* const own = &chunks_[2 * std::size_t{id}];
    Hands hands{id, own, own, nullptr, 0, counts_[id].files};
    for (;;) {
      if (id == 0 && one_eraser_.load()) {
        EraseHeld(hands);
        if (!EraseQueued(hands, true)) return;
        Steer();
        continue;
      }
      // Chunks queued before a step without the one eraser.
      if (id == 0) {
        while (EraseQueued(hands, false)) {
        }
      }
      if (id >= wanted_.load(std::memory_order_relaxed)) {
        // Nothing it let through stays behind while it waits.
        EraseHeld(hands);
        std::unique_lock<std::mutex> lock(park_mutex_);
        park_.wait(lock, [&] { return finished_ || id < wanted_.load(); });
        if (finished_) return;
        continue;
      }
      if (!Fill(hands)) {
        EraseHeld(hands);
        return;
      }
      Handle(hands);
      if (id == 0) Steer();
    }
  }

  // Reads the next chunk; false when there is nothing more to do.
  bool Fill(Hands& hands) {
    Chunk& chunk = *hands.next;
    // A chunk with the one eraser is given back once erased.
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      queue_given_.wait(lock, [&] { return !chunk.queued; });
    }
    // While another thread reads, files it let through go.
    std::unique_lock<std::mutex> lock(reader_, std::defer_lock);
    while (!lock.try_lock()) {
      if (hands.held == nullptr) {
        lock.lock();
        break;
      }
      EraseOneHeld(hands);
    }
    if (read_end_.load() || stopped_.load(std::memory_order_relaxed)) {
      return false;
    }
    chunk.count = 0;
    chunk.read_error = 0;
    chunk.names.clear();
    chunk.starts.clear();
    chunk.places.clear();
    std::uint64_t place = 0;
    bool end = false;
    const std::size_t files = chunk_files_.load(std::memory_order_relaxed);
    while (chunk.count < files) {
      const int got = work_.Next(name_, place);
      if (got <= 0) {
        end = true;
        chunk.read_error = -got;
        break;
      }
      chunk.starts.push_back(chunk.names.size());
      chunk.places.push_back(place);
      chunk.names.append(name_);
      chunk.names.push_back('\0');
      ++chunk.count;
    }
    const bool any = chunk.count != 0 || chunk.read_error != 0;
    if (any) chunk.number = numbered_.fetch_add(1);
    if (end) {
      // After the numbering: the one eraser, seeing the end, knows how
      // many chunks there are.
      read_end_.store(true);
      Wake();
    }
    return any;
  }

  unsigned long Done() const {
    unsigned long done = 0;
    for (unsigned id = 0; id < cores_; ++id) done += counts_[id].files.load();
    return done;
  }

  // Checks the chunk just read, erasing the held one's files in between,
  // and takes it through the gate.
  void Handle(Hands& hands) {
    Chunk& chunk = *hands.next;
    chunk.results.resize(chunk.count);
    bool plain = !serial_.load(std::memory_order_relaxed);
    for (std::size_t i = 0; i < chunk.count; ++i) {
      bool risky = false;
      chunk.results[i] = work_.Check(chunk.Name(i), risky);
      plain = plain && !risky &&
              (chunk.results[i] == 0 || chunk.results[i] == kVanished);
      // A few are kept back for the waits to come.
      if (hands.held != nullptr && hands.held->count - hands.erased >
                                       hands.held->count / kKeptBackShare) {
        EraseOneHeld(hands);
      }
    }
    // While the gate is closed, files it let through go.
    while (hands.held != nullptr && gate_.load() != chunk.number &&
           !stopped_.load()) {
      EraseOneHeld(hands);
    }
    bool through = false;
    bool queued = false;
    {
      std::unique_lock<std::mutex> lock(gate_mutex_);
      gate_open_.wait(lock, [&] { return gate_ == chunk.number || stopped_; });
      // An earlier file stopped the step: this chunk's files stay.
      through = !stopped_;
      // Queued under the gate's lock, so that a step that takes the one
      // eraser away finds every chunk queued before it.
      queued = through && hands.id != 0 && one_eraser_.load();
      if (queued) {
        Queue(chunk);
        gate_open_.notify_all();
      } else if (through && plain) {
        ++gate_;
        gate_open_.notify_all();
      }
    }
    EraseHeld(hands);
    if (!through) return;
    if (queued) {
      hands.next = &chunk == hands.own ? hands.own + 1 : hands.own;
      return;
    }
    if (plain) {
      hands.held = &chunk;
      hands.erased = 0;
      hands.next = &chunk == hands.own ? hands.own + 1 : hands.own;
      return;
    }
    // In turn, with the gate closed.
    EraseInTurn(chunk, hands.done);
    const std::lock_guard<std::mutex> lock(gate_mutex_);
    if (!stopped_) ++gate_;
    gate_open_.notify_all();
    // The one eraser, taken on meanwhile, may wait for this chunk to end.
    Wake();
  }

  // The held chunk's next file; the chunk is let go after its last one, or
  // where the step ends.
  void EraseOneHeld(Hands& hands) {
    const Chunk& held = *hands.held;
    if (hands.erased < held.count) {
      if (!Finish(held, hands.erased, hands.done)) {
        hands.held = nullptr;
        return;
      }
      ++hands.erased;
    }
    if (hands.erased == held.count) {
      Ended(held);
      hands.held = nullptr;
    }
  }

  void EraseHeld(Hands& hands) {
    while (hands.held != nullptr) EraseOneHeld(hands);
  }

  // File `i` of a chunk that passed the gate: erased, passed over, or the
  // end of the step. False when the step ends at it or before it.
  bool Finish(const Chunk& chunk, std::size_t i,
              std::atomic<unsigned long>& done) {
    // An erase of an earlier chunk failed: nothing more goes.
    if (stop_chunk_.load(std::memory_order_relaxed) < chunk.number) {
      return false;
    }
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
    // Counted file by file, so that the rate a window measures is exact.
    done.store(done.load(std::memory_order_relaxed) + 1,
               std::memory_order_relaxed);
    return true;
  }

  // The files of `chunk` one after the other, up to the first that fails.
  void EraseInTurn(const Chunk& chunk, std::atomic<unsigned long>& done) {
    std::size_t i = 0;
    while (i < chunk.count && Finish(chunk, i, done)) ++i;
    if (i == chunk.count) Ended(chunk);
  }

  // Every file of `chunk` was dealt with: where the directory could not be
  // read on after it, the step ends there.
  void Ended(const Chunk& chunk) {
    if (chunk.read_error != 0) {
      Stop(chunk, chunk.count, PoolOutcome::kReadFailed, chunk.read_error);
    }
  }

  // Ends the step at file `i` of `chunk`, unless an earlier file ended it.
  void Stop(const Chunk& chunk, std::size_t i, PoolOutcome::Kind kind,
            int error) {
    const std::lock_guard<std::mutex> lock(gate_mutex_);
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
    gate_open_.notify_all();
    Wake();
  }

  // With the gate's lock held: `chunk` goes through the gate to the one
  // eraser, at once, so that the eraser never sees the one without the
  // other (and takes the last chunk for gone, or waits for it in vain).
  void Queue(Chunk& chunk) {
    {
      const std::lock_guard<std::mutex> lock(queue_mutex_);
      ++gate_;
      chunk.queued = true;
      queue_[(queue_head_ + queue_size_) % queue_.size()] = &chunk;
      ++queue_size_;
    }
    queue_ready_.notify_one();
  }

  // Wakes the one eraser to look again whether anything more can come.
  void Wake() {
    { const std::lock_guard<std::mutex> lock(queue_mutex_); }
    queue_ready_.notify_one();
  }

  // The one eraser, on the calling thread: erases the next chunk queued,
  // in turn, up to the first file that fails, and gives it back. With
  // `wait`, waits for one; false when none is queued and, with `wait`,
  // none can come any more.
  bool EraseQueued(Hands& hands, bool wait) {
    Chunk* chunk = nullptr;
    {
      std::unique_lock<std::mutex> lock(queue_mutex_);
      if (wait) {
        queue_ready_.wait(lock, [&] { return queue_size_ > 0 || NoMore(); });
      }
      if (queue_size_ == 0) return false;
      chunk = queue_[queue_head_];
      queue_head_ = (queue_head_ + 1) % queue_.size();
      --queue_size_;
    }
    EraseInTurn(*chunk, hands.done);
    {
      const std::lock_guard<std::mutex> lock(queue_mutex_);
      chunk->queued = false;
    }
    queue_given_.notify_all();
    return true;
  }

  // No chunk will be queued any more: the step ended, or every chunk of
  // the directory went through the gate.
  bool NoMore() const {
    return stopped_.load() ||
           (read_end_.load() && gate_.load() == numbered_.load());
  }

  // On the calling thread, after each of its chunks: measures a window
  // once it is long enough.
  void Steer() {
    const auto now = std::chrono::steady_clock::now();
    const unsigned long done = Done();
    const unsigned long files = done - window_files_;
    if (now - window_start_ < kWindow || files < kWindowFiles) return;
    const double rate =
        static_cast<double>(files) /
        std::chrono::duration<double>(now - window_start_).count();
    const double cpu_now = ProcessCpuSeconds();
    const double cpu = (cpu_now - window_cpu_) / static_cast<double>(files);
    window_start_ = now;
    window_files_ = done;
    window_cpu_ = cpu_now;
    const double per_thread = rate / wanted_.load(std::memory_order_relaxed);
    chunk_files_.store(
        std::clamp(static_cast<std::size_t>(per_thread * kChunkTime),
                   kLeastChunkFiles, kMostChunkFiles),
        std::memory_order_relaxed);
    if (steering_.Measured(rate, cpu)) Apply();
  }

  // Runs as the step Steering gives, starting the threads it needs.
  void Apply() {
    for (;;) {
      const PoolStep& to = steering_.Now();
      // Threads parked by an earlier step down are there already.
      auto had = static_cast<unsigned>(threads_.size()) + 1;
      while (had < to.threads &&
             StartWorker(threads_, [this, id = had] { Work(id); })) {
        ++had;
      }
      if (to.threads > had) {
        steering_.Limit(had);
        continue;
      }
      outcome_.most = std::max(outcome_.most, to.threads);
      {
        const std::lock_guard<std::mutex> lock(gate_mutex_);
        serial_.store(to.serial);
        one_eraser_.store(to.serial && to.threads > 1);
      }
      {
        const std::lock_guard<std::mutex> lock(park_mutex_);
        wanted_.store(to.threads);
      }
      park_.notify_all();
      return;
    }
  }

  const unsigned cores_;
  PoolWork& work_;
  Steering steering_;  // the calling thread's
  // Each chunk erased in turn, with the gate closed.
  std::atomic<bool> serial_{false};
  // Each chunk erased in turn by the calling thread alone, as it passes
  // the gate, while the others read and check; written under gate_mutex_.
  std::atomic<bool> one_eraser_{false};

  std::mutex reader_;  // Next and the numbering of chunks
  std::atomic<std::size_t> chunk_files_{kFirstChunkFiles};  // to read next
  std::string name_;  // the name Next gave
  std::atomic<bool> read_end_{false};
  std::atomic<std::uint64_t> numbered_{0};

  std::mutex gate_mutex_;
  std::condition_variable gate_open_;
  std::atomic<std::uint64_t> gate_{0};  // every chunk before it has passed
  // Set once a file stopped the step: the chunks after stop_chunk_ do
  // nothing more. Both written under gate_mutex_.
  std::atomic<bool> stopped_{false};
  std::atomic<std::uint64_t> stop_chunk_{
      std::numeric_limits<std::uint64_t>::max()};
  std::size_t stop_file_ = 0;
  PoolOutcome outcome_;

  // The chunks queued for the one eraser, in the order of the gate.
  std::mutex queue_mutex_;
  std::condition_variable queue_ready_;  // queued, or nothing more to come
  std::condition_variable queue_given_;  // erased and given back
  std::vector<Chunk*> queue_;
  std::size_t queue_head_ = 0;
  std::size_t queue_size_ = 0;

  std::mutex park_mutex_;
  std::condition_variable park_;
  bool finished_ = false;
  std::atomic<unsigned> wanted_{1};  // threads 0 to wanted_ - 1 work
  std::vector<std::thread> threads_;

  std::unique_ptr<Count[]> counts_;  // one for each thread that may run
  std::vector<Chunk> chunks_;        // and its two chunks
  // The calling thread's measuring.
  std::chrono::steady_clock::time_point window_start_;
  unsigned long window_files_ = 0;
  double window_cpu_ = 0;  // the process's processor seconds at its start
};

}  // namespace

PoolOutcome RunPool(PoolWork& work, bool in_order) {
  Pool pool(work, in_order);
  return pool.Run();
}
