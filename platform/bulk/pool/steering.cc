// SPDX-License-Identifier: MIT
// The ladder, from the least to the most threads: the calling thread alone;
// two threads erasing in turn, the calling thread erasing every file while
// the other reads and checks ahead; two side by side; then twice as many
// threads each time, as far as the cores. Past the few threads the
// directory's lock lets through, more only spin on it: the time per file
// hardly falls and the processor time grows; a step that costs too much and
// goes no faster ends the climb for good. Erases foreseen to fail are never
// side by side: there the ladder ends at two erasing in turn.
//
// Between two doublings there is a step halfway (three threads between two
// and four), passed over on the way up: where the directory's lock lets
// three through but not four (ext4), four go no faster than two and cost
// nearly twice the processor time, three go faster than either; where four
// pay, three would have gained too little over two, or over four, to be
// told from a passing change on the machine, and the climb would end there.
//
// The climb starts at the two erasing in turn: they do the work of one
// thread at the same processor time, with the checks off the erasing
// thread, and nowhere do worse than one thread. Where erases wait on locks
// of their own (xfs, btrfs) that is as far as it pays: erases from several
// threads, side by side or one chunk after the other, cost up to twice as
// much there, and the windows vary too much from one to the next to tell
// one thread from two erasing in turn. A window of a few milliseconds is
// easily misled by other work on the machine, so a step is judged on two,
// and held steps are looked at again. Right after a change the threads
// started fill their first chunks, checking without erasing, and those
// parked finish theirs: that window says nothing of the step and is passed
// over.
#include "platform/bulk/pool/steering.h"

#include <algorithm>

namespace {

// A step up stays when the rate grows at least by this factor on the mean
// of its two windows...
constexpr double kGain = 1.08;
// ... and costs at most this much processor time per file, against the
// step the climb starts at.
constexpr double kCpuGrowth = 2;
// A first window that does this much better, or this much worse, decides
// alone.
constexpr double kClearGain = 1.3;
// Windows held before a look one step up; after a look that did not pay as
// many, then four times as many after each further one (each costs a few
// windows at a step that does worse).
constexpr unsigned kHoldWindows = 8;
constexpr unsigned kHoldGrowth = 4;
// A step held does clearly worse than it did when its rate falls by this
// factor, kDrops windows in a row.
constexpr double kDrop = 2;
constexpr unsigned kDrops = 3;

}  // namespace

Steering::Steering(bool in_order, unsigned cores) : hold_for_(kHoldWindows) {
  ladder_.push_back({1, in_order});
  if (cores >= 2) ladder_.push_back({2, true});
  if (cores >= 2 && !in_order) {
    ladder_.push_back({2, false});
    for (unsigned threads = 2; threads < cores;) {
      const unsigned doubled = std::min(2 * threads, cores);
      if (doubled - threads >= 2) {
        ladder_.push_back({threads + (doubled - threads) / 2, false, true});
      }
      threads = doubled;
      ladder_.push_back({threads, false});
    }
  }
  seen_.assign(ladder_.size(), 0);
  dear_.assign(ladder_.size(), 0);
  next_hold_.assign(ladder_.size(), kHoldWindows);
  at_ = from_ = ladder_.size() > 1 ? 1 : 0;
  // The second thread starts and checks its first chunk while nothing is
  // erased: the first window would make the start look slow and dear.
  settling_ = at_ > 0;
}

bool Steering::Measured(double rate, double cpu) {
  const PoolStep before = Now();
  if (settling_) {
    settling_ = false;
    last_ = rate;
    last_cpu_ = cpu;
    return false;
  }
  if (probing_) {
    Judge(rate, cpu);
  } else {
    Watch(rate);
  }
  last_ = rate;
  last_cpu_ = cpu;
  return !(Now() == before);
}

void Steering::Limit(unsigned threads) {
  while (ladder_.size() > 1 && ladder_.back().threads > threads) {
    ladder_.pop_back();
  }
  // A step halfway that is now the top is climbed to.
  ladder_.back().between = false;
  if (at_ >= ladder_.size()) {
    at_ = std::min(from_, ladder_.size() - 1);
    settling_ = true;
    Hold();
  }
}

// A step on trial is judged on two windows (a thread added may do well for
// a moment and then make the others wait), the first step on one; a step
// whose first window already does clearly better, at a processor time it
// can afford, or clearly worse than the step it came from is not given a
// second: in a run of a few hundred milliseconds every window counts. Its
// processor time alone never decides on one window: on a busy machine one
// window in several costs far more than the others.
void Steering::Judge(double rate, double cpu) {
  double mean = rate;
  double cpu_mean = cpu;
  double cpu_least = cpu;
  bool both = false;  // judged on two windows
  if (best_ > 0 && !second_look_) {
    const bool clear_gain =
        cpu <= first_cpu_ * kCpuGrowth && rate > best_ * kClearGain;
    const bool clear_loss = rate * kClearGain < best_;
    if (!clear_gain && !clear_loss) {
      second_look_ = true;
      return;
    }
  } else if (best_ > 0) {
    mean = (last_ + rate) / 2;
    cpu_mean = (last_cpu_ + cpu) / 2;
    cpu_least = std::min(last_cpu_, cpu);
    both = true;
  }
  second_look_ = false;
  if (first_cpu_ == 0) first_cpu_ = cpu_mean;
  seen_[at_] = mean;
  if (mean > best_ * kGain && cpu_mean <= first_cpu_ * kCpuGrowth) {
    best_ = mean;
    from_ = at_;
    // A step down that paid was perhaps taken in a passing stall (a
    // journal commit): the step it left is looked at again soon.
    if (!climbing_) hold_for_ = kHoldWindows;
    if (halfway_) {
      // As far as it climbs: the step above it just did not pay, and is
      // looked at again as after any climb that did not.
      halfway_ = false;
      Hold();
      PutOffNextLook();
      return;
    }
    if (!climbing_ || !Go(Above(at_))) Hold();
    return;
  }
  // What more threads cost in processor time per file is the price of the
  // lock they wait on, and stays: a step that cost too much in both windows
  // judged, and did not go faster either, is not looked at again. One that
  // went faster is looked at again later, as any step that did not pay: a
  // few milliseconds' processor time is easily misled. Nor does one window
  // decide it, however slow and dear: a stall (an ext4 journal commit, the
  // machine's other work) looks just so, the threads spinning on a lock
  // whose holder sleeps. Two windows do, in one trial or over two (on tmpfs
  // eight threads' first window is often slow and dear enough to decide
  // a trial alone).
  if (climbing_ && cpu_least > first_cpu_ * kCpuGrowth &&
      mean <= best_ * kGain) {
    dear_[at_] += both ? 2 : 1;
    if (dear_[at_] >= 2) ceiling_ = at_;
  }
  // A doubling that did not pay: halfway is tried against the same rate.
  if (climbing_ && !halfway_ && at_ > from_ + 1 && ladder_[at_ - 1].between) {
    halfway_ = Go(at_ - 1);
    return;
  }
  halfway_ = false;
  Go(from_);
  Hold();
  if (climbing_) PutOffNextLook();
}

// A climb from the step held did not pay: its next look up comes later than
// the last. Each step keeps its own count: where the steering came down to
// a step, its looks up are not put off for the looks that failed from
// another step (held at three on ext4, the looks up to four fail; down at
// two for a passing stall, three would otherwise be looked at again only
// hundreds of windows later).
void Steering::PutOffNextLook() {
  hold_for_ = next_hold_[at_];
  next_hold_[at_] *= kHoldGrowth;
}

// Holding a step: when it does clearly worse than it did, or worse than
// the step under it did, a step down is tried; after a while, a step up (a
// single window may have misled the climb, and the machine's other work
// comes and goes). Some file systems let a second thread's erases run fast
// for a while and then make every thread wait while they catch up with
// the work put off (on btrfs two threads did a fifth more than one for a
// fifth of a second, then little more than half of what one did); only the
// rate against the step under it shows that.
void Steering::Watch(double rate) {
  recent_[held_windows_ % recent_.size()] = rate;
  ++held_windows_;
  const double below = at_ > 0 ? seen_[at_ - 1] : 0;
  drops_ = rate * kDrop < best_ || rate < below ? drops_ + 1 : 0;
  if (drops_ >= kDrops && at_ > 0) {
    Try(at_ - 1, false, HeldRate());
    return;
  }
  if (++held_ >= hold_for_) Try(Above(at_), true, HeldRate());
}

// What the step held does, against which a trial is judged: the mean of its
// last windows, not of the last two. Two windows vary by a tenth or more
// (a seventh from one window to the next on ext4), as much as three threads
// gain over two there; and a step down follows three windows that were low,
// so that they alone would make nearly any step under look better.
double Steering::HeldRate() const {
  const std::size_t count = std::min(held_windows_, recent_.size());
  double sum = 0;
  for (std::size_t i = 0; i < count; ++i) sum += recent_[i];
  return sum / static_cast<double>(count);
}

// Puts `step` on trial against `rate`, the rate of the step it leaves.
void Steering::Try(std::size_t step, bool up, double rate) {
  const std::size_t from = at_;
  held_ = drops_ = 0;
  seen_[from] = rate;
  if (!Go(step)) return;
  from_ = from;
  best_ = rate;
  climbing_ = up;
  probing_ = true;
  second_look_ = false;
  halfway_ = false;
}

// The step a climb from `step` goes to: the next that is not halfway, or
// the step halfway under one that cost too much (the climb no longer goes
// past it, and would otherwise never look at the step halfway again).
std::size_t Steering::Above(std::size_t step) const {
  const std::size_t top = std::min(ladder_.size(), ceiling_);
  std::size_t up = step + 1;
  while (up + 1 < top && ladder_[up].between) ++up;
  return up;
}

bool Steering::Go(std::size_t step) {
  if (step >= ladder_.size() || step >= ceiling_) return false;
  settling_ = settling_ || step != at_;
  at_ = step;
  return true;
}

void Steering::Hold() {
  probing_ = false;
  held_ = drops_ = 0;
  held_windows_ = 0;
}
