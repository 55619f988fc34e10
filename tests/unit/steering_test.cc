// SPDX-License-Identifier: MIT
#include "platform/steering.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Window {
  double rate;
  double cpu = 10;  // processor microseconds per file
};

struct Case {
  const char* label;
  bool in_order = false;
  unsigned cores = 15;
  std::vector<Window> windows;
  PoolStep step;  // where it runs after them
};

constexpr PoolStep kOne{1, 1, false};
constexpr PoolStep kInTurn{2, 1, true};
constexpr PoolStep kTwo{2, 2, false};
constexpr PoolStep kFour{4, 2, false};
constexpr PoolStep kEight{8, 4, false};

class Steer : public testing::TestWithParam<Case> {};

TEST_P(Steer, EndsAtTheStepThatPays) {
  const Case& c = GetParam();
  Steering steering(c.in_order, c.cores);
  EXPECT_EQ(steering.Now().threads, 1U);
  for (const Window& w : c.windows) {
    const PoolStep before = steering.Now();
    const bool changed = steering.Measured(w.rate, w.cpu * 1e-6);
    EXPECT_EQ(changed, !(steering.Now() == before));
    EXPECT_LE(steering.Now().threads, c.cores);
  }
  EXPECT_EQ(steering.Now(), c.step)
      << steering.Now().threads << " threads, " << steering.Now().erasers
      << " erasers, serial " << steering.Now().serial;
}

// The first window is one thread's; every later step is judged on two.
INSTANTIATE_TEST_SUITE_P(
    Climbs, Steer,
    testing::Values(
        Case{.label = "ClimbsWhileItPaysThenGoesBack",
             .windows = {{100}, {180}, {180}, {250}, {250}, {255}, {250}},
             .step = kFour},
        Case{.label = "OneWindowAloneDoesNotDecide",
             .windows = {{100}, {100}, {180}},
             .step = kFour},
        Case{.label = "TwoSideBySideDontPayButInTurnDo",
             .windows = {{100}, {90}, {90}, {130}, {130}},
             .step = kInTurn},
        Case{.label = "NothingPaysBackToOne",
             .windows = {{100}, {90}, {90}, {95}, {100}},
             .step = kOne},
        Case{.label = "ProcessorTimeBlocksAStep",
             .windows = {{100, 10}, {150, 20}, {150, 20}},
             .step = kInTurn},
        // Held at two (four did no better), then two collapses.
        Case{.label = "CollapseHeldTriesAStepDown",
             .windows = {{100},
                         {200},
                         {200},
                         {200},
                         {200},
                         {90},
                         {90},
                         {90},
                         {150},
                         {150}},
             .step = kOne},
        Case{.label = "CollapseWhereBelowIsNoBetterComesBack",
             .windows = {{100},
                         {200},
                         {200},
                         {200},
                         {200},
                         {90},
                         {90},
                         {90},
                         {80},
                         {80}},
             .step = kTwo},
        Case{.label = "ErasesFailingForeseenStayInTurn",
             .in_order = true,
             .windows = {{100}, {150}, {150}, {300}, {300}},
             .step = kInTurn},
        Case{.label = "OneCoreOneThread",
             .cores = 1,
             .windows = {{100}, {200}, {300}},
             .step = kOne},
        Case{.label = "NoMoreThanTheCores",
             .cores = 3,
             .windows = {{100}, {180}, {180}, {250}, {250}, {300}, {300}},
             .step = {3, 1, false}}),
    [](const testing::TestParamInfo<Case>& info) { return info.param.label; });

// Held at four (eight did no better) for four times the first hold, then
// eight is tried again; a step down that paid looks up again soon.
TEST(Steering, HeldStepLooksUpNowAndThen) {
  Steering steering(false, 8);
  for (const double rate : {100, 180, 180, 250, 250, 250, 250}) {
    steering.Measured(rate, 1e-5);
  }
  ASSERT_EQ(steering.Now(), kFour);
  for (int i = 0; i < 31; ++i) steering.Measured(250, 1e-5);
  EXPECT_EQ(steering.Now(), kFour);
  steering.Measured(250, 1e-5);
  EXPECT_EQ(steering.Now(), kEight);
  // Eight collapses; four does better and is held, but only for the first
  // hold's eight windows before eight is looked at again.
  for (const double rate : {300, 300, 100, 100, 100, 200, 200}) {
    steering.Measured(rate, 1e-5);
  }
  ASSERT_EQ(steering.Now(), kFour);
  for (int i = 0; i < 7; ++i) steering.Measured(200, 1e-5);
  EXPECT_EQ(steering.Now(), kFour);
  steering.Measured(200, 1e-5);
  EXPECT_EQ(steering.Now(), kEight);
}

TEST(Steering, LimitGoesBackAndStopsClimbing) {
  Steering steering(false, 15);
  steering.Measured(100, 1e-5);
  ASSERT_EQ(steering.Now(), kTwo);
  steering.Measured(180, 1e-5);
  steering.Measured(180, 1e-5);
  ASSERT_EQ(steering.Now(), kFour);
  // Only three threads could be had: back to two, and there it stays.
  steering.Limit(3);
  EXPECT_EQ(steering.Now(), kTwo);
  for (int i = 0; i < 40; ++i) steering.Measured(180, 1e-5);
  EXPECT_EQ(steering.Now(), kTwo);
}

}  // namespace
