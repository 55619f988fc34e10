// SPDX-License-Identifier: MIT
// The ladder, from the least to the most threads: the calling thread alone;
// two threads checking side by side but erasing one chunk after the other
// (where erases queue on the directory's locks, the checks still overlap
// them); two side by side; then twice as many threads each time, as far as
// the cores, of which half at most erase at once (more erasers only spin
// longer on the directory's lock: the time per file hardly falls and the
// processor time grows). Erases foreseen to fail are never side by side:
// there the ladder ends at two erasing in turn.
//
// The climb skips the two erasing in turn, which are only tried where two
// side by side don't pay (file systems whose erases wait on locks of their
// own, where every thread beyond the first only adds waiting). A window of
// a few milliseconds is easily misled by other work on the machine, so a
// step is judged on two, and held steps are looked at again.
#include "platform/steering.h"

#include <algorithm>

namespace {

// A step up stays when the rate grows at least by this factor on the mean
// of its two windows...
constexpr double kGain = 1.08;
// ... and costs at most this much processor time per file, against the
// calling thread's alone.
constexpr double kCpuGrowth = 1.8;
// Windows held before a look one step up; four times as many after each
// look that did not pay (each costs two windows at a step that does worse).
constexpr unsigned kHoldWindows = 8;
constexpr unsigned kHoldGrowth = 4;
// A step held does clearly worse than it did when its rate falls by this
// factor, kDrops windows in a row.
constexpr double kDrop = 2;
constexpr unsigned kDrops = 3;

}  // namespace

Steering::Steering(bool in_order, unsigned cores) : hold_for_(kHoldWindows) {
  ladder_.push_back({1, 1, in_order});
  if (cores < 2) return;
  ladder_.push_back({2, 1, true});
  if (in_order) return;
  ladder_.push_back({2, 2, false});
  for (unsigned threads = 2; threads < cores;) {
    threads = std::min(2 * threads, cores);
    ladder_.push_back({threads, threads / 2, false});
  }
}

bool Steering::Measured(double rate, double cpu) {
  const PoolStep before = Now();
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
  if (at_ >= ladder_.size()) {
    at_ = std::min(from_, ladder_.size() - 1);
    Hold();
  }
}

// A step on trial is judged on two windows (a thread added may do well for
// a moment and then make the others wait), the first step on one.
void Steering::Judge(double rate, double cpu) {
  if (best_ > 0 && !second_look_) {
    second_look_ = true;
    return;
  }
  second_look_ = false;
  const double mean = best_ > 0 ? (last_ + rate) / 2 : rate;
  const double cpu_mean = best_ > 0 ? (last_cpu_ + cpu) / 2 : cpu;
  if (at_ == 0 && lone_cpu_ == 0) lone_cpu_ = cpu_mean;
  if (mean > best_ * kGain && cpu_mean <= lone_cpu_ * kCpuGrowth) {
    best_ = mean;
    from_ = at_;
    // A step down that paid was perhaps taken in a passing stall (a
    // journal commit): the step it left is looked at again soon.
    if (!climbing_) hold_for_ = kHoldWindows;
    if (!climbing_ || fallback_ || !Go(Up(at_))) Hold();
    return;
  }
  if (climbing_ && !fallback_ && from_ == 0 && at_ == 2 && ladder_[1].serial) {
    // Two threads side by side don't pay: checking ahead of one erasing at
    // a time may still.
    fallback_ = Go(1);
    if (fallback_) return;
  }
  Go(from_);
  Hold();
  if (climbing_) hold_for_ *= kHoldGrowth;
}

// Holding a step: when it does clearly worse than it did, a step down is
// tried; after a while, a step up (a single window may have misled the
// climb, and the machine's other work comes and goes).
void Steering::Watch(double rate) {
  drops_ = rate * kDrop < best_ ? drops_ + 1 : 0;
  if (drops_ >= kDrops && at_ > 0) {
    Try(Down(at_), false, (last_ + rate) / 2);
    return;
  }
  if (++held_ >= hold_for_) Try(Up(at_), true, (last_ + rate) / 2);
}

// Puts `step` on trial against `rate`, the rate of the step it leaves.
void Steering::Try(std::size_t step, bool up, double rate) {
  const std::size_t from = at_;
  held_ = drops_ = 0;
  if (!Go(step)) return;
  from_ = from;
  best_ = rate;
  climbing_ = up;
  probing_ = true;
  second_look_ = false;
}

std::size_t Steering::Up(std::size_t step) const {
  return step == 0 && ladder_.size() > 2 && ladder_[1].serial ? 2 : step + 1;
}

std::size_t Steering::Down(std::size_t step) const {
  return step == 2 && ladder_[1].serial ? 0 : step - 1;
}

bool Steering::Go(std::size_t step) {
  if (step >= ladder_.size()) return false;
  at_ = step;
  return true;
}

void Steering::Hold() {
  probing_ = false;
  fallback_ = false;
  held_ = drops_ = 0;
}
