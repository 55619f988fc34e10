// SPDX-License-Identifier: MIT
#include "platform/bulk/pool/steering.h"

#include <algorithm>
#include <cstdio>

namespace {

double MeanRate(const std::vector<Window>& windows) {
  double sum = 0;
  for (const Window& w : windows) sum += w.rate;
  return sum / static_cast<double>(windows.size());
}

double MeanCpu(const std::vector<Window>& windows) {
  double sum = 0;
  for (const Window& w : windows) sum += w.cpu;
  return sum / static_cast<double>(windows.size());
}

std::string Describe(const PoolStep& step) {
  if (step.threads == 1) return "1 thread";
  return std::to_string(step.threads) +
         (step.one_eraser ? " in turn" : " side by side");
}

const char* Describe(Steering::Mode mode) {
  switch (mode) {
    case Steering::Mode::kClimbing:
      return "climbing";
    case Steering::Mode::kHolding:
      return "holding";
    case Steering::Mode::kLookingDown:
      return "looking down";
  }
  return "";
}

// The weight of a new window in the running mean of the step held.
constexpr double kHeldWeight = 0.25;

}  // namespace

Verdict Judge(const SteeringParams& params, const std::vector<Window>& trial,
              double against, double one_cpu) {
  if (trial.empty()) return Verdict::kUndecided;
  if (trial.back().rate <= against) return Verdict::kWorse;
  if (trial.size() == 1 && trial[0].cpu <= one_cpu * params.cpu_budget &&
      trial[0].rate >= against * (1 + params.clear_margin)) {
    return Verdict::kBetter;
  }
  if (trial.size() < params.trial_windows) return Verdict::kUndecided;
  if (MeanCpu(trial) > one_cpu * params.cpu_budget) return Verdict::kTooDear;
  if (MeanRate(trial) < against * (1 + params.margin)) return Verdict::kWorse;
  return Verdict::kBetter;
}

Steering::Steering(bool in_order, unsigned cores, SteeringParams params)
    : params_(params), wait_(params.hold_windows) {
  const unsigned most = std::min(cores, params_.most_threads);
  ladder_.push_back({1, false});
  if (most >= 2) ladder_.push_back({2, true});
  if (!in_order) {
    for (unsigned threads = 2; threads <= most; ++threads) {
      ladder_.push_back({threads, false});
    }
  }
  top_ = ladder_.size() - 1;
}

bool Steering::Measured(Window window) {
  trace_.clear();
  if (settling_) {
    settling_ = false;
    return false;
  }
  const std::size_t before = at_;
  switch (mode_) {
    case Mode::kClimbing:
      Climb(window);
      break;
    case Mode::kHolding:
      Hold(window);
      break;
    case Mode::kLookingDown:
      LookDown(window);
      break;
  }
  return at_ != before;
}

// The step on trial against the one under it; the first window of the run,
// at one thread, is what one thread does.
void Steering::Climb(Window window) {
  if (one_cpu_ == 0) {
    one_cpu_ = window.cpu;
    against_ = held_ = taken_ = window.rate;
    if (top_ > 0) {
      Go(1, Mode::kClimbing, "the start");
    } else {
      Go(0, Mode::kHolding, "one processor");
    }
    return;
  }
  trial_.push_back(window);
  const Verdict verdict = Judge(params_, trial_, against_, one_cpu_);
  if (verdict == Verdict::kUndecided) return;
  if (verdict == Verdict::kBetter) {
    const double rate = MeanRate(trial_);
    if (at_ < top_) {
      Go(at_ + 1, Mode::kClimbing, "better");
    } else {
      Go(at_, Mode::kHolding, "better, and the top");
    }
    against_ = held_ = taken_ = rate;
    return;
  }
  if (verdict == Verdict::kTooDear) top_ = at_ - 1;
  Go(at_ - 1, Mode::kHolding,
     verdict == Verdict::kTooDear ? "too dear" : "worse");
  held_ = taken_ = against_;
}

// The step held: a look up now and then, a look down when it falls.
void Steering::Hold(Window window) {
  held_ += (window.rate - held_) * kHeldWeight;
  ++windows_held_;
  if (at_ > 0 && held_ < taken_ * params_.fall) {
    against_ = held_;
    Go(at_ - 1, Mode::kLookingDown, "fell");
  } else if (at_ < top_ && windows_held_ >= wait_) {
    against_ = held_;
    wait_ *= params_.hold_growth;
    Go(at_ + 1, Mode::kClimbing, "look up");
  }
}

// The step under on trial: kept unless the step above beats it clearly.
void Steering::LookDown(Window window) {
  trial_.push_back(window);
  if (trial_.size() < params_.trial_windows) return;
  const double rate = MeanRate(trial_);
  if (rate * (1 + params_.margin) < against_) {
    Go(at_ + 1, Mode::kHolding, "the step above pays");
    held_ = taken_ = against_;
  } else {
    Go(at_, Mode::kHolding, "fewer do as well");
    against_ = held_ = taken_ = rate;
  }
}

void Steering::Limit(unsigned threads) {
  trace_.clear();
  while (top_ > 0 && ladder_[top_].threads > threads) --top_;
  if (at_ > top_) {
    Go(top_, Mode::kHolding, "no more threads");
    held_ = taken_ = against_;
  }
}

// Traces the change with what decided it: the windows of the trial against
// the rate they were judged against, or the rate of the step held.
void Steering::Go(std::size_t step, Mode mode, const char* why) {
  char figures[96];
  if (trial_.empty()) {
    std::snprintf(figures, sizeof figures, " (held at %.0f files/s)", held_);
  } else {
    std::snprintf(figures, sizeof figures,
                  " (%zu windows at %.0f files/s against %.0f)", trial_.size(),
                  MeanRate(trial_), against_);
  }
  trace_ = Describe(ladder_[at_]) + " -> " + Describe(ladder_[step]) + ", " +
           Describe(mode) + ": " + why + figures;
  settling_ = settling_ || step != at_;
  at_ = step;
  mode_ = mode;
  trial_.clear();
  windows_held_ = 0;
}
