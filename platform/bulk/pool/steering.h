// SPDX-License-Identifier: MIT
// How many threads the bulk step's pool runs at: found by measuring, since
// it depends on the file system and the machine. Pure: the pool measures
// and applies, this decides.
#ifndef ZAP_PLATFORM_BULK_POOL_STEERING_H
#define ZAP_PLATFORM_BULK_POOL_STEERING_H

#include <array>
#include <cstddef>
#include <vector>

// One way to run the pool.
struct PoolStep {
  unsigned threads = 1;
  // Every file erased in turn, in directory order: by the calling thread
  // alone while the others check.
  bool serial = false;
  // Halfway between the steps either side: passed over on the way up, and
  // tried where the step above did not pay.
  bool between = false;

  bool operator==(const PoolStep&) const = default;
};

// Starts at two threads erasing in turn (one where there is one core);
// climbs while the rate of finished files grows and each file costs not
// much more processor time than where it started, doubling the threads;
// where a doubling does not pay, tries halfway before it goes back; holds
// there, looking one step up now and then (less often after each look from
// that step that did not pay), and one step down when the rate collapses or
// falls below what the step under it did; either is judged against what the
// step held did over its last windows. The window after each change is
// not judged: the threads are still filling up.
class Steering {
 public:
  // `in_order`: erases are foreseen to fail, so never side by side.
  Steering(bool in_order, unsigned cores);

  // The step to run at.
  const PoolStep& Now() const { return ladder_[at_]; }

  // A window measured at Now(): files finished per second, and processor
  // seconds per file. True when Now() changed.
  bool Measured(double rate, double cpu);

  // Only `threads` could be had: no step with more is taken any more, and
  // one asking for more goes back to the one it came from.
  void Limit(unsigned threads);

 private:
  void Judge(double rate, double cpu);
  void Watch(double rate);
  void Try(std::size_t step, bool up, double rate);
  std::size_t Above(std::size_t step) const;
  bool Go(std::size_t step);
  void Hold();
  void PutOffNextLook();
  double HeldRate() const;

  std::vector<PoolStep> ladder_;
  std::size_t at_ = 0;    // the step of the ladder it runs at
  std::size_t from_ = 0;  // the step the trial came from
  // No step from here up is taken: it cost too much processor time.
  std::size_t ceiling_ = ~std::size_t{0};
  bool probing_ = true;   // a step on trial, else holding
  bool climbing_ = true;  // the trial is of a step up
  bool second_look_ = false;
  bool halfway_ = false;   // the trial is of a step between, after its top
  bool settling_ = false;  // the window after a change is passed over
  // Probing: the rate of the step it came from, to beat; holding: the rate
  // the step did when it was taken.
  double best_ = 0;
  double last_ = 0;       // the rate of the window before
  double last_cpu_ = 0;   // and its processor seconds per file
  double first_cpu_ = 0;  // processor seconds per file where it started
  // The rate each step did when it was last judged or left.
  std::vector<double> seen_;
  // For each step, the windows judged that found it too dear and no faster.
  std::vector<unsigned> dear_;
  unsigned held_ = 0;  // windows held since the last trial
  // The last windows of the step held, and how many it has had since it
  // was taken.
  std::array<double, 16> recent_{};
  std::size_t held_windows_ = 0;
  unsigned drops_ = 0;  // windows in a row below what they should be
  unsigned hold_for_;
  // For each step, the hold after its next look up that does not pay.
  std::vector<unsigned> next_hold_;
};

#endif
