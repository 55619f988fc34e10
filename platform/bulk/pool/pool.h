// SPDX-License-Identifier: MIT
// The worker pool of one bulk step: the files of a directory, read in order,
// checked ahead on as many threads as pay, and erased in directory order as
// soon as every earlier file has passed its check. It knows nothing of
// directories or checks: the bulk step gives it those.
#ifndef ZAP_PLATFORM_BULK_POOL_POOL_H
#define ZAP_PLATFORM_BULK_POOL_POOL_H

#include <cstdint>
#include <string>

// What the pool does to each file. Next is called by one thread at a time,
// Check and Erase by several at once.
class PoolWork {
 public:
  virtual ~PoolWork() = default;
  // The next name to handle into `name`, and where reading goes on after
  // it into `place`: 1, 0 at the end, or a negative errno value when the
  // directory could not be read on.
  virtual int Next(std::string& name, std::uint64_t& place) = 0;
  // The check before the erase: 0 passed, kVanished (nothing to erase, the
  // file is passed over) or the error number of a refusal. `risky` is set
  // when the erase of a file that passed could be foreseen to fail.
  virtual int Check(const char* name, bool& risky) = 0;
  // The erase: 0, or an error number.
  virtual int Erase(const char* name) = 0;
};

struct PoolOutcome {
  enum Kind { kDone, kRefused, kEraseFailed, kReadFailed };
  Kind kind = kDone;
  int error = 0;            // the refusal's, the erase's, or an errno value
  std::string name;         // the file refused or not erased
  std::uint64_t place = 0;  // where reading goes on after it
  unsigned threads = 1;     // the threads the pool settled at
  unsigned most = 1;        // the most it ran at once
  unsigned long files = 0;  // files erased or passed over
};

// Given each change of the steering, in words, for the statistics.
using PoolTrace = void (*)(const char* change);

// Handles every file `work` gives, as one thread would in directory order:
// a file refused stops the step with every later file untouched, and so
// does a foreseen-risky erase that fails; `in_order` makes every erase
// wait for the one before it. Starts on the calling thread alone, and adds
// threads while they make the run clearly faster, never more than four nor
// more than the processors the process may use; none runs when it
// returns, and they take no signal but their own crashes. Where no thread
// can be started, the caller's does everything.
PoolOutcome RunPool(PoolWork& work, bool in_order, PoolTrace trace = nullptr);

#endif
