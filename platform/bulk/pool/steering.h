// SPDX-License-Identifier: MIT
// How many threads the bulk step's pool runs at, found by measuring: hill
// climbing on a short ladder of steps, where a step with more threads is
// taken only when the run itself shows it clearly faster. Pure: the pool
// measures and applies, this decides.
//
// The ladder: the calling thread alone; two in turn (the calling thread
// erases every file while the other reads and checks ahead); then two,
// three and four side by side, each checking and erasing its own chunks.
// Never more than four (past that, threads only spin on the directory's
// lock) nor more than the processors the process may use. Erases foreseen
// to fail are never side by side: there the ladder ends at two in turn.
//
// The policy, in its three modes:
// - kClimbing: the run starts at the calling thread alone, whose first
//   window is what one thread does; then the step above is on trial
//   against the rate of the step below, which it must beat by a clear
//   margin (Judge): kBetter climbs on, anything else goes back down and
//   holds.
// - kHolding: the step held is measured; after a while it looks one step up
//   again (the machine's other work comes and goes), each look putting off
//   the next one twice as long; when its rate falls clearly under what it
//   did, it looks one step down.
// - kLookingDown: the step under is on trial; it is kept unless the step
//   above beats it by the margin (fewer threads are cheaper).
// The window after every change is passed over: the threads started fill
// their first chunks, checking without erasing, and those parked finish
// theirs.
#ifndef ZAP_PLATFORM_BULK_POOL_STEERING_H
#define ZAP_PLATFORM_BULK_POOL_STEERING_H

#include <cstddef>
#include <string>
#include <vector>

// One way to run the pool.
struct PoolStep {
  unsigned threads = 1;
  // Every file erased by the calling thread, in directory order, while the
  // others read and check.
  bool one_eraser = false;

  bool operator==(const PoolStep&) const = default;
};

// Every knob of the steering, with what it trades.
struct SteeringParams {
  // The most threads. More pay nowhere measured, and cost processor time.
  unsigned most_threads = 4;
  // A step up must be this much faster than the step under it. Higher: fewer
  // threads where they would gain a little; lower: steps taken on noise
  // (windows vary by a tenth or more from one to the next).
  double margin = 0.10;
  // A step up costing more processor time per file than this many times
  // what one thread spends is too dear, and not tried again in the run.
  // Higher: more processor time spent for the last few per cent of speed.
  double cpu_budget = 2.0;
  // Windows a trial is judged on (after the one passed over). More: surer
  // verdicts, at more time spent at steps that do not pay.
  std::size_t trial_windows = 2;
  // A first window faster by this much, within the budget, decides alone.
  // Lower: a quicker climb in short runs, and more steps taken on one
  // window's luck.
  double clear_margin = 0.3;
  // Windows held before the first look up, and the growth of that wait
  // after each look, whatever it found (a look that pays on one window's
  // luck would otherwise start the looks afresh): a run of n windows makes
  // about log2(n / hold_windows) looks. Shorter: quicker to take threads
  // freed by the machine, at the cost of trials that lose.
  unsigned hold_windows = 8;
  unsigned hold_growth = 2;
  // A held step whose rate (its running mean) falls under this share of
  // what it did when taken looks one step down. Higher: quicker to leave
  // threads a busy machine starves, and more looks down on noise.
  double fall = 0.7;
  // A window lasts at least this long and this many files. Longer: less
  // noise, slower steering (a run of 100,000 files lasts 50 to 100 windows).
  double window_seconds = 0.004;
  unsigned long window_files = 256;
  // The first window, at one thread: no thread starts before it ends, so a
  // run shorter than it runs on the calling thread alone. Longer: more runs
  // without the cost of starting threads (a few tenths of a millisecond),
  // and a longer wait before threads help a run that needs them.
  double start_seconds = 0.0005;
  unsigned long start_files = 32;
};

// One window measured at a step: files finished per second, processor
// seconds per file.
struct Window {
  double rate = 0;
  double cpu = 0;
};

enum class Verdict { kBetter, kWorse, kTooDear, kUndecided };

// The verdict on a step with more threads than the one it is compared
// with. `trial`: the windows it did, in order; `against`: what the step
// with fewer threads does; `one_cpu`: what a file costs one thread.
// - kWorse at once when a window is no faster than `against` (it only adds
//   processor time), and after `trial_windows` when their mean is not
//   faster by the margin;
// - kTooDear after `trial_windows` whose mean costs more than the budget
//   (one window of a busy machine can cost far more than the others);
// - kBetter after `trial_windows` faster by the margin and within budget,
//   or at once on a window faster by the clear margin, within budget.
Verdict Judge(const SteeringParams& params, const std::vector<Window>& trial,
              double against, double one_cpu);

class Steering {
 public:
  enum class Mode { kClimbing, kHolding, kLookingDown };

  // `in_order`: erases are foreseen to fail, so never side by side.
  // `cores`: the processors the process may use.
  Steering(bool in_order, unsigned cores, SteeringParams params = {});

  // The step to run at.
  const PoolStep& Now() const { return ladder_[at_]; }
  Mode ModeNow() const { return mode_; }

  // A window measured at Now(). True when Now() changed.
  bool Measured(Window window);

  // Only `threads` could be had: no step with more is taken any more; one
  // asking for more goes back to the step under it and holds.
  void Limit(unsigned threads);

  // The change of step or mode the last call made and why, for the
  // statistics; empty when it made none.
  const std::string& Trace() const { return trace_; }

 private:
  void Climb(Window window);
  void Hold(Window window);
  void LookDown(Window window);
  // Moves to `step` in `mode`, with `why` traced.
  void Go(std::size_t step, Mode mode, const char* why);

  SteeringParams params_;
  std::vector<PoolStep> ladder_;
  std::size_t at_ = 0;
  std::size_t top_;  // no step above it is taken (too dear, or refused)
  Mode mode_ = Mode::kClimbing;
  bool settling_ = false;      // the window after a change is passed over
  std::vector<Window> trial_;  // the windows of the step on trial
  double against_ = 0;         // the rate a trial is judged against
  double one_cpu_ = 0;         // processor seconds per file of one thread
  double held_ = 0;            // the running mean of the step held
  double taken_ = 0;           // its rate when it was taken
  unsigned windows_held_ = 0;
  unsigned wait_;  // windows held before the next look up
  std::string trace_;
};

#endif
